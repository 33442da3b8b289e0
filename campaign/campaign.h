// The reliability campaign: damaged real streams, each built into a loader image and booted on
// the simulated board with memory watches, each boot judged against the loader's rules.
//
// Case i of a campaign takes its base stream, its kind of damage and the damage itself from the
// random sequence (seed, i): the same seed gives the same cases, whatever the number of jobs, and
// one case can be run again alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "campaign/base_streams.h"
#include "campaign/boot_rules.h"
#include "campaign/damage.h"

namespace tavrine::reliability {

struct CampaignSettings {
  uint64_t seed = 1;
  uint64_t cases = 300;
  // How many of the cases use the multi-megabyte streams (each boot of one costs seconds).
  uint64_t large_cases = 2;
  unsigned jobs = 1;
  std::optional<uint64_t> only_case;  // run just this case of the campaign
  std::filesystem::path image_tool;
  KernelSources kernels;
  std::filesystem::path work_dir;  // scratch space; one folder per job inside
  // Where each case that breaks a rule is saved (its stream and a note), when given.
  std::optional<std::filesystem::path> fixture_dir;
};

// A case as the seed defines it, before it is built and booted.
struct PlannedCase {
  uint64_t index = 0;
  size_t base = 0;  // into the base streams
  DamageKind kind = DamageKind::header_bit_flip;
  DamagedStream damaged;
};

// Case `index` of a campaign of `cases` cases over `bases`, `large_cases` of which go to the
// large bases (spread evenly over the campaign). The kinds of damage take turns.
PlannedCase plan_case(uint64_t seed, uint64_t index, uint64_t cases, uint64_t large_cases,
                      std::span<const BaseStream> bases);

enum class CaseEnding { refused_by_tool, kernel_entered, data_error_halt, bad_properties_halt, rule_broken };

struct CaseResult {
  uint64_t index = 0;
  std::string base;
  DamageKind kind = DamageKind::header_bit_flip;
  std::string what;
  size_t stream_size = 0;
  CaseEnding ending = CaseEnding::rule_broken;
  std::vector<std::string> broken_rules;
  std::string refusal;  // the tool's words, for refused_by_tool
};

struct CampaignResult {
  // The settings that name the cases: with --case I they run case I again.
  uint64_t seed = 0;
  uint64_t planned_cases = 0;
  uint64_t large_cases = 0;
  struct Base {
    std::string name;
    size_t stream_size = 0;
  };
  std::vector<Base> bases;
  std::vector<CaseResult> controls;  // each base stream booted undamaged, in base order
  std::vector<CaseResult> cases;     // in case order
  double seconds = 0;
};

// Called after each case with the number done so far and the rule breaks among them.
using CampaignProgress = std::function<void(uint64_t done, uint64_t total, uint64_t broken)>;

// Throws std::runtime_error when the campaign cannot be set up (a kernel that cannot be read, a
// base stream that the image tool refuses, ...); a case that fails in any way is a rule break.
CampaignResult run_campaign(const CampaignSettings& settings, const CampaignProgress& progress = {});

// Boots one built image as the campaign does and judges the boot.
Verdict boot_and_judge(const std::filesystem::path& elf, const BootRules& rules);

}  // namespace tavrine::reliability

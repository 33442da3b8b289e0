/*
 * Runs a whole campaign: packs the base streams, builds one image from each, boots every base
 * undamaged as a control, then lets worker threads boot the damaged cases. A case is planned from
 * the seed and its index alone, put into its base's image, booted and judged, so the thread that
 * runs it has no influence on it. Workers share an atomic counter that hands out slots, and a
 * mutex that guards the progress figures. Failures within a case become rule breaks, while
 * failures during set-up reach the caller as exceptions.
 */
#include "campaign/campaign.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "campaign/case_image.h"
#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "sim/simulator.h"

namespace tavrine::reliability {
namespace {

namespace fs = std::filesystem;

// Case i is large when the even spread of `large` over `cases` steps at i.
bool is_large_case(uint64_t index, uint64_t cases, uint64_t large) {
  // With 300 cases and 2 large ones, index 149 steps from 298 / 300 = 0 to 300 / 300 = 1 and index
  // 299 from 1 to 2, so exactly those two are large. The total is exact as long as large does not
  // exceed cases.
  return large > 0 && (index + 1) * large / cases > index * large / cases;
}

std::vector<size_t> bases_where(std::span<const BaseStream> bases, bool large) {
  std::vector<size_t> found;
  for (size_t i = 0; i < bases.size(); ++i)
    if (bases[i].large == large) found.push_back(i);
  return found;
}

// Maps by name because the numbers differ: CaseEnding starts with refused_by_tool, which no boot
// can yield, so a plain cast would be off by one.
CaseEnding ending_of(Ending ending) {
  switch (ending) {
    case Ending::kernel_entered: return CaseEnding::kernel_entered;
    case Ending::data_error_halt: return CaseEnding::data_error_halt;
    case Ending::bad_properties_halt: return CaseEnding::bad_properties_halt;
    case Ending::rule_broken: break;
  }
  return CaseEnding::rule_broken;
}

// The name holds the seed and the case index, as in seed1-case42, so workers saving different
// cases never write the same file, and running a case again replaces its earlier files.
void save_fixture(const fs::path& dir, uint64_t seed, const CaseResult& result, std::span<const uint8_t> stream) {
  fs::create_directories(dir);
  const std::string name = "seed" + std::to_string(seed) + "-case" + std::to_string(result.index);
  host::write_file_atomically(dir / (name + ".lzma"), stream);
  std::string note = "base: " + result.base + "\ndamage: " + damage_name(result.kind) + ": " + result.what + "\n";
  for (const std::string& rule : result.broken_rules) note += "broken: " + rule + "\n";
  host::write_file_atomically(dir / (name + ".txt"), note);
}

// One runner serves all threads. It keeps a reference and spans, so the settings, bases and images
// must outlive it, and calls that overlap must each be given their own folder.
class CaseRunner {
 public:
  CaseRunner(const CampaignSettings& settings, std::span<const BaseStream> bases, std::span<const BaseImage> images)
      : settings_(settings), bases_(bases), images_(images), tool_(settings.image_tool) {}

  CaseResult run(uint64_t index, const fs::path& dir) const {
    const PlannedCase planned =
        plan_case(settings_.seed, index, settings_.cases, settings_.large_cases, bases_);
    CaseResult result = run_planned(planned, dir);
    if (result.ending == CaseEnding::rule_broken && settings_.fixture_dir) {
      save_fixture(*settings_.fixture_dir, settings_.seed, result, planned.damaged.bytes);
    }
    return result;
  }

  // The undamaged base stream must boot into the kernel like any good payload.
  CaseResult run_control(size_t base, const fs::path& dir) const {
    PlannedCase planned{0, base, DamageKind::none, {bases_[base].stream, "undamaged"}};
    CaseResult result = run_planned(planned, dir);
    // A data-error halt is a good ending for a damaged stream but not for a control. A control
    // that already broke a rule keeps its own, more precise texts.
    if (result.ending != CaseEnding::kernel_entered && result.ending != CaseEnding::rule_broken) {
      result.ending = CaseEnding::rule_broken;
      result.broken_rules.push_back("the undamaged stream did not reach the kernel");
    }
    return result;
  }

 private:
  CaseResult run_planned(const PlannedCase& planned, const fs::path& dir) const {
    CaseResult result;
    result.index = planned.index;
    result.base = bases_[planned.base].name;
    result.kind = planned.kind;
    result.what = planned.damaged.what;
    result.stream_size = planned.damaged.bytes.size();
    // The fields that identify the case are filled in beforehand, so they survive a failure. The
    // catch matters because an exception that escaped a std::thread would end the whole program.
    try {
      judge_case(planned, dir, result);
    } catch (const std::exception& error) {
      result.ending = CaseEnding::rule_broken;
      result.broken_rules = {std::string("the case could not be run: ") + error.what()};
    }
    return result;
  }

  void judge_case(const PlannedCase& planned, const fs::path& dir, CaseResult& result) const {
    const std::vector<uint8_t>& stream = planned.damaged.bytes;
    const MadeImage made = tool_.make(images_[planned.base], stream, dir);
    if (!made.image) {
      result.refusal = made.refusal;
      // The tool may refuse only a stream too short to hold the 13-byte header: refusing 12 bytes
      // is an expected ending, refusing 13 is a broken rule.
      if (stream.size() < host::lzma_header_size) {
        result.ending = CaseEnding::refused_by_tool;
      } else {
        result.ending = CaseEnding::rule_broken;
        result.broken_rules = {"the image tool refused a stream of " + std::to_string(stream.size()) +
                               " bytes: " + made.refusal};
      }
      return;
    }
    // The rules come from the damaged bytes, not the base stream, since the damaged header is what
    // the loader will read.
    const Verdict verdict = boot_and_judge(made.image->elf, BootRules(made.image->layout, HeaderFacts::of(stream)));
    result.ending = ending_of(verdict.ending);
    result.broken_rules = verdict.broken_rules;
  }

  const CampaignSettings& settings_;
  std::span<const BaseStream> bases_;
  std::span<const BaseImage> images_;
  ImageTool tool_;
};

std::vector<BaseImage> build_base_images(const CampaignSettings& settings, std::span<const BaseStream> bases) {
  const ImageTool tool(settings.image_tool);
  std::vector<std::future<BaseImage>> built;
  for (size_t i = 0; i < bases.size(); ++i) {
    const fs::path dir = settings.work_dir / ("base-" + std::to_string(i));
    fs::create_directories(dir);
    // The index and folder are copied because they change with each turn of the loop. The tool is
    // declared before the futures, so it outlives them even if a build throws.
    built.push_back(std::async(std::launch::async, [&tool, &bases, i, dir] { return tool.build_base(bases[i].stream, dir); }));
  }
  std::vector<BaseImage> images;
  // Collecting in start order keeps images[i] paired with bases[i]; get also rethrows a failed
  // build, which stops the campaign.
  for (auto& image : built) images.push_back(image.get());
  return images;
}

}  // namespace

PlannedCase plan_case(uint64_t seed, uint64_t index, uint64_t cases, uint64_t large_cases,
                      std::span<const BaseStream> bases) {
  const std::vector<size_t> large = bases_where(bases, true);
  const std::vector<size_t> small = bases_where(bases, false);
  if (small.empty()) throw std::invalid_argument("plan_case: no small base stream");

  // The order of draws is part of what a seed means: a small case draws its base first and then
  // its damage. An added or moved draw would change the cases of existing seeds.
  CaseRandom random(seed, index);
  PlannedCase planned;
  planned.index = index;
  if (!large.empty() && is_large_case(index, cases, large_cases)) {
    // The quotient counts the large cases before this one, so they take the large bases in turn:
    // with 2 in 300, index 149 gets number 0 and index 299 number 1.
    planned.base = large[(index * large_cases / cases) % large.size()];
  } else {
    planned.base = small[random.below(small.size())];
  }
  planned.kind = all_damage_kinds[index % all_damage_kinds.size()];
  planned.damaged = damage(planned.kind, bases[planned.base].stream, random);
  return planned;
}

// Turns a simulator error while the board is created, loaded or run into a broken rule; other
// exceptions pass to the caller.
Verdict boot_and_judge(const fs::path& elf, const BootRules& rules) {
  try {
    sim::Simulator board(rules.board());
    board.load_elf(elf);
    return judge(board.run(), rules);
  } catch (const sim::Error& error) {
    return {Ending::rule_broken, {std::string("the simulator refused the boot: ") + error.what()}};
  }
}

CampaignResult run_campaign(const CampaignSettings& settings, const CampaignProgress& progress) {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<BaseStream> bases = make_base_streams(settings.kernels, settings.large_cases > 0);
  const std::vector<BaseImage> images = build_base_images(settings, bases);

  std::vector<uint64_t> indices;
  if (settings.only_case) {
    // Only the list shrinks: planning still uses the full number of cases, so the single case is
    // the same as in a full run.
    indices.push_back(*settings.only_case);
  } else {
    for (uint64_t i = 0; i < settings.cases; ++i) indices.push_back(i);
  }

  CampaignResult campaign;
  campaign.seed = settings.seed;
  campaign.planned_cases = settings.cases;
  campaign.large_cases = settings.large_cases;
  for (const BaseStream& base : bases) {
    campaign.bases.push_back({base.name, base.stream.size()});
  }
  // Sized before the workers start, so each can write its own slot without a lock and no element
  // moves.
  campaign.cases.resize(indices.size());

  const CaseRunner runner(settings, bases, images);
  std::vector<std::future<CaseResult>> controls;
  for (size_t base = 0; base < bases.size(); ++base) {
    // The base folders can be used again here because every base build has finished.
    const fs::path dir = settings.work_dir / ("base-" + std::to_string(base));
    controls.push_back(std::async(std::launch::async, [&runner, base, dir] { return runner.run_control(base, dir); }));
  }
  for (auto& control : controls) campaign.controls.push_back(control.get());

  std::atomic<size_t> next{0};
  std::mutex reporting;
  uint64_t done = 0, broken = 0;
  auto work = [&](const fs::path& dir) {
    for (size_t slot; (slot = next++) < indices.size();) {
      campaign.cases[slot] = runner.run(indices[slot], dir);
      // Held across the callback too, so progress calls never overlap and done rises by one each
      // time.
      const std::lock_guard lock(reporting);
      ++done;
      if (campaign.cases[slot].ending == CaseEnding::rule_broken) ++broken;
      if (progress) progress(done, indices.size(), broken);
    }
  };
  std::vector<fs::path> job_dirs;
  // A jobs value of 0 still gets one worker. The list is complete before any thread starts,
  // because the threads hold references into it that growth would invalidate.
  for (unsigned job = 0; job < std::max(1u, settings.jobs); ++job) {
    job_dirs.push_back(settings.work_dir / ("job-" + std::to_string(job)));
    fs::create_directories(job_dirs.back());
  }
  std::vector<std::thread> workers;
  for (const fs::path& dir : job_dirs) workers.emplace_back(work, std::cref(dir));
  for (std::thread& worker : workers) worker.join();

  campaign.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return campaign;
}

}  // namespace tavrine::reliability

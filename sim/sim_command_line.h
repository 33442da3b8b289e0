// tavrine-sim's command line: the options turned into a board configuration and the outputs
// to write after the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/board_config.h"

namespace tavrine::sim {

// The instruction budget of --follow when --max-insns is not given, so that a kernel that never
// stops still ends its run: a 16.7 MB kernel's boot runs about 1.35 G instructions (8 s on a
// 15-core x86-64 machine), and 10 G hold that boot and about 8.6 G of the kernel's own run, a
// minute or so.
inline constexpr uint64_t default_follow_budget = 10'000'000'000;

struct MemoryDump {
  uint32_t address = 0;
  uint32_t length = 0;
  std::filesystem::path file;
};

struct SimCommandLine {
  BoardConfig config;
  std::optional<std::filesystem::path> elf;
  std::optional<std::filesystem::path> raw;
  uint32_t load_address = 0;  // with raw
  std::vector<MemoryDump> dumps;
  std::optional<std::filesystem::path> json;
  bool help = false;
  bool version = false;
};

// Throws sim::Error naming the option and the problem.
SimCommandLine parse_command_line(const std::vector<std::string>& arguments);

// The --help text, with the defaults filled in.
std::string usage_text();

}  // namespace tavrine::sim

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
};

// Throws sim::Error naming the option and the problem.
SimCommandLine parse_command_line(const std::vector<std::string>& arguments);

// The --help text, with the defaults filled in.
std::string usage_text();

}  // namespace tavrine::sim

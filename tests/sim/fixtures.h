// Shared by the simulator's tests: where the test programs are, booting one, and scratch files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace sim_test {

// A test program built by the target side (tests/sim/fixtures/<name>).
std::filesystem::path fixture(const std::string& name);

std::vector<uint8_t> read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// Loads an ELF test program on a board set up by `config` and runs it.
tavrine::sim::Report boot(const std::string& elf_name, const tavrine::sim::BoardConfig& config = {});

// A directory of its own for one test, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string text_of(const std::vector<uint8_t>& bytes);

}  // namespace sim_test

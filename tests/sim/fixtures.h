// Shared by the simulator's tests: where the test programs are and booting one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace tavrine::testing {

// A test program built by the target side (tests/sim/fixtures/<name>).
std::filesystem::path sim_fixture(const std::string& name);

// Loads an ELF test program on a board set up by `config` and runs it.
sim::Report boot_fixture(const std::string& elf_name, const sim::BoardConfig& config = {});

std::string text_of(const std::vector<uint8_t>& bytes);

}  // namespace tavrine::testing

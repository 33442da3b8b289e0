/*
 * Resolves test program names against SIM_FIXTURE_DIR, boots one on a fresh simulator for each
 * call, and turns recorded bytes into text for comparison.
 */
#include "tests/sim/fixtures.h"

namespace tavrine::testing {

std::filesystem::path sim_fixture(const std::string& name) {
  return std::filesystem::path(SIM_FIXTURE_DIR) / name;
}

sim::Report boot_fixture(const std::string& elf_name, const sim::BoardConfig& config) {
  sim::Simulator board(config);
  board.load_elf(sim_fixture(elf_name));
  return board.run();
}

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace tavrine::testing

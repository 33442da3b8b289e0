/*
 * Gives the simulator tests their input files, a one-call boot and a scratch directory per test.
 * Fixtures are looked up under SIM_FIXTURE_DIR, which the build must define, and file errors
 * become exceptions so that a test cannot go on with missing data.
 */
#include "tests/sim/fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sim_test {

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(SIM_FIXTURE_DIR) / name;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Without this check a missing file would look like an empty one.
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

tavrine::sim::Report boot(const std::string& elf_name, const tavrine::sim::BoardConfig& config) {
  tavrine::sim::Simulator board(config);
  board.load_elf(fixture(elf_name));
  return board.run();
}

ScratchDir::ScratchDir() {
  // There is no current test outside a running one, so a ScratchDir must be created inside a test
  // body or fixture.
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "tavrine-sim-" + std::string(test->test_suite_name()) + "-" + test->name() + "-" +
                     std::to_string(getpid());
  for (char& c : name) {
    // Parameterized test names contain slashes, which would otherwise turn into nested
    // directories.
    if (c == '/') c = '_';
  }
  path_ = std::filesystem::temp_directory_path() / name;
  // Clears what an earlier process with the same id may have left behind.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // The overload with an error code reports a failed removal without throwing, as a destructor
  // must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace sim_test

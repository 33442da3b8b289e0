// The benchmark runs end to end over a small payload (the sample kernel) and the default image,
// writes the table it prints, and refuses what it cannot measure with the exit codes it promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "host/input_file.h"
#include "host/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {
namespace {

namespace fs = std::filesystem;

host::ProgramResult run_bench(std::vector<std::string> arguments) {
  return host::run_program({.program = TAVRINE_BENCH, .arguments = std::move(arguments)});
}

std::string read_text(const fs::path& file) {
  const std::vector<uint8_t> bytes = host::read_file(file);
  return {bytes.begin(), bytes.end()};
}

TEST(BenchSmoke, MeasuresASmallPayloadAndTheDefaultImage) {
  const ScratchDir scratch;
  const fs::path output = scratch / "table";
  const host::ProgramResult bench =
      run_bench({"--kernel", TAVRINE_SAMPLE_KERNEL, "--runs", "3", "-o", output.string()});
  ASSERT_EQ(bench.exit_status, 0) << bench.errors;
  EXPECT_EQ(read_text(output / "boot-cost.md"), bench.output);
  for (const char* row : {"| startup: copy loop |", "| console: UART waits", "| decoder (LZMA SDK, -Os) |",
                          "| cache line sync over the kernel |", "| **whole boot** |",
                          "| **loader's decoder / baseline -Os**", "| baseline decoder -O3",
                          "| host: SDK decoder / xz, per pair of runs: median (quartiles) |"}) {
    EXPECT_NE(bench.output.find(row), std::string::npos) << row << "\n" << bench.output;
  }
  // One ratio per stream, each inside its quartiles.
  const std::regex ratio_cell(R"(\| ([0-9]+\.[0-9]+) \(([0-9]+\.[0-9]+) to ([0-9]+\.[0-9]+)\))");
  const size_t ratio_row = bench.output.find("| host: SDK decoder / xz, per pair of runs");
  ASSERT_NE(ratio_row, std::string::npos);
  const std::string ratios = bench.output.substr(ratio_row, bench.output.find('\n', ratio_row) - ratio_row);
  int cells = 0;
  for (auto it = std::sregex_iterator(ratios.begin(), ratios.end(), ratio_cell); it != std::sregex_iterator(); ++it) {
    ++cells;
    const double median = std::stod((*it)[1]), lower = std::stod((*it)[2]), upper = std::stod((*it)[3]);
    EXPECT_GT(median, 0) << ratios;
    EXPECT_LE(lower, median) << ratios;
    EXPECT_LE(median, upper) << ratios;
  }
  EXPECT_EQ(cells, 2) << "the payload's and the default image's\n" << ratios;
  EXPECT_EQ(bench.output.find(" 0 (0.00%)"), std::string::npos) << "every phase runs in every boot\n" << bench.output;
}

TEST(BenchSmoke, RefusesAMissingPayloadPartAndABadCommandLine) {
  const ScratchDir scratch;
  const fs::path output = scratch / "table";
  const host::ProgramResult missing = run_bench({"--kernel", "/nonexistent/kernel.bin", "-o", output.string()});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.errors.find("/nonexistent/kernel.bin: cannot open"), std::string::npos) << missing.errors;
  EXPECT_FALSE(fs::exists(output / "boot-cost.md"));

  EXPECT_EQ(run_bench({"--runs", "0"}).exit_status, 2);
  EXPECT_EQ(run_bench({"--frobnicate"}).exit_status, 2);
}

}  // namespace
}  // namespace tavrine::testing

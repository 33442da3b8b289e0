// The benchmark runs end to end over a small payload (the sample kernel, raw or as a ready stream)
// and the default image, writes the table it prints, and refuses what it cannot measure with the
// exit codes it promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "bench/decoder_variants.h"
#include "host/input_file.h"
#include "host/lzma_sdk.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {
namespace {

namespace fs = std::filesystem;

// A failing exit status comes back in the result, so the tests can check it along with the error
// text.
host::ProgramResult run_bench(std::vector<std::string> arguments) {
  return host::run_program({.program = TAVRINE_BENCH, .arguments = std::move(arguments)});
}

std::string read_text(const fs::path& file) {
  const std::vector<uint8_t> bytes = host::read_file(file);
  return {bytes.begin(), bytes.end()};
}

// 51236 as the table writes it: 51,236.
std::string grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
  // 1234,567 and then 1,234,567. With three digits or fewer the loop does not run.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// The rows every table has: the phases, the loader against its baseline, and each decoder variant.
std::vector<std::string> expected_rows() {
  // Labels come from decoder_variants, so the expected rows follow a change of the flags or of the
  // list.
  const std::string loader_flags = bench::decoder_variants[bench::loader_variant].label;
  std::vector<std::string> rows = {"| startup: copy loop |", "| console: UART waits",
                                   "| decoder (LZMA SDK, " + loader_flags + ") |",
                                   "| cache line sync over the kernel |", "| **whole boot** |",
                                   "| **loader's decoder / baseline with the same flags**",
                                   "| host: SDK decoder / xz, per pair of runs: median (quartiles) |"};
  for (const bench::DecoderVariant& variant : bench::decoder_variants) {
    // Left open at the end, because the loader's own variant has a mark after its label.
    rows.push_back(std::string("| baseline decoder ") + variant.label);
    rows.push_back(std::string("| decoder code bytes: baseline ") + variant.label);
  }
  return rows;
}

// Returns void because ASSERT_ macros need it. A failed ASSERT leaves this function alone; the
// calling test goes on.
void expect_whole_table(const host::ProgramResult& bench, const fs::path& output) {
  ASSERT_EQ(bench.exit_status, 0) << bench.errors;
  // The file and the standard output must agree byte for byte.
  EXPECT_EQ(read_text(output / "boot-cost.md"), bench.output);
  for (const std::string& row : expected_rows()) {
    EXPECT_NE(bench.output.find(row), std::string::npos) << row << "\n" << bench.output;
  }
  // The leading space keeps a count such as "10 (0.00%)" from matching; a phase with a few
  // instructions may round to 0.00%, but its count must not be 0.
  EXPECT_EQ(bench.output.find(" 0 (0.00%)"), std::string::npos) << "every phase runs in every boot\n" << bench.output;

  // One host ratio per stream, each inside its quartiles.
  const std::regex ratio_cell(R"(\| ([0-9]+\.[0-9]+) \(([0-9]+\.[0-9]+) to ([0-9]+\.[0-9]+)\))");
  const size_t ratio_row = bench.output.find("| host: SDK decoder / xz, per pair of runs");
  ASSERT_NE(ratio_row, std::string::npos);
  // Cut to this one line, so that cells of other rows cannot be counted.
  const std::string ratios = bench.output.substr(ratio_row, bench.output.find('\n', ratio_row) - ratio_row);
  int cells = 0;
  // A match takes the bar before its cell and leaves the one behind it, so neighbouring cells can
  // both match. The row's name holds "(quartiles)" but no figures and does not match.
  for (auto it = std::sregex_iterator(ratios.begin(), ratios.end(), ratio_cell); it != std::sregex_iterator(); ++it) {
    ++cells;
    const double median = std::stod((*it)[1]), lower = std::stod((*it)[2]), upper = std::stod((*it)[3]);
    EXPECT_GT(median, 0) << ratios;
    // Equality is allowed: the three figures are rounded to two decimals and may coincide.
    EXPECT_LE(lower, median) << ratios;
    EXPECT_LE(median, upper) << ratios;
  }
  EXPECT_EQ(cells, 2) << "the payload's and the default image's\n" << ratios;
}

// The figure that opens the first cell of the row `name`: "7,060" of "| name | 7,060 (+412) |".
std::string first_figure(const std::string& table, const std::string& name) {
  const std::string row_start = "\n| " + name + " | ";
  const size_t row = table.find(row_start);
  // The name is part of this text, so two missing rows with different names still compare as
  // unequal.
  if (row == std::string::npos) return "no row '" + name + "'";
  const size_t begin = row + row_start.size();
  return table.substr(begin, table.find_first_of(" |", begin) - begin);
}

TEST(BenchSmoke, MeasuresASmallPayloadAndTheDefaultImage) {
  const ScratchDir scratch;
  const fs::path output = scratch / "table";
  const host::ProgramResult bench =
      run_bench({"--kernel", TAVRINE_SAMPLE_KERNEL, "--runs", "3", "-o", output.string()});
  expect_whole_table(bench, output);

  // The loader's decoder is built as the baseline with the loader's flags is.
  const std::string loader_baseline = std::string("decoder code bytes: baseline ") +
                                      bench::decoder_variants[bench::loader_variant].label + " (the loader's)";
  // The loader's figure is the length of its decoder range, the baseline's a sum of symbol sizes.
  // They agree only if both builds give the same amount of code and the range holds no padding.
  EXPECT_EQ(first_figure(bench.output, "decoder code bytes: in the loader"),
            first_figure(bench.output, loader_baseline))
      << bench.output;
}

// A ready stream is booted as it is: its own packing, not tavrine-image's, shows in the table.
TEST(BenchSmoke, MeasuresAReadyStream) {
  const ScratchDir scratch;
  const std::vector<uint8_t> kernel = host::read_file(TAVRINE_SAMPLE_KERNEL);
  // dict_bits = 16 asks for a dictionary of 65,536 bytes. The size of this very stream is looked
  // for in the table below, so repacking to another size would show.
  const std::vector<uint8_t> stream = host::lzma_encode(kernel, {.lc = 3, .lp = 0, .pb = 0, .dict_bits = 16});
  host::write_file_atomically(scratch / "kernel.lzma", stream);
  const fs::path output = scratch / "table";
  const host::ProgramResult bench =
      run_bench({"--stream", (scratch / "kernel.lzma").string(), "--runs", "3", "-o", output.string()});
  expect_whole_table(bench, output);
  EXPECT_NE(bench.output.find("| " + grouped(kernel.size()) + " / " + grouped(stream.size()) + " |"),
            std::string::npos)
      << bench.output;
  EXPECT_NE(bench.output.find("the ready stream " + (scratch / "kernel.lzma").string()), std::string::npos);
}

// Status 1 stands for work that failed, status 2 for a command line that makes no sense.
TEST(BenchSmoke, RefusesAMissingPayloadPartAndABadCommandLine) {
  const ScratchDir scratch;
  const fs::path output = scratch / "table";
  const host::ProgramResult missing = run_bench({"--kernel", "/nonexistent/kernel.bin", "-o", output.string()});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.errors.find("/nonexistent/kernel.bin: cannot open"), std::string::npos) << missing.errors;
  // A failed run must not leave a table that could pass for a result.
  EXPECT_FALSE(fs::exists(output / "boot-cost.md"));

  // With no run there would be no median to take.
  EXPECT_EQ(run_bench({"--runs", "0"}).exit_status, 2);
  EXPECT_EQ(run_bench({"--frobnicate"}).exit_status, 2);
  // No kernel.lzma is made here: status 2, not 1, shows that the clash of the two options is what
  // gets reported.
  EXPECT_EQ(run_bench({"--kernel", TAVRINE_SAMPLE_KERNEL, "--stream", "kernel.lzma"}).exit_status, 2);
}

TEST(BenchSmoke, RefusesAStreamItCannotBoot) {
  const ScratchDir scratch;
  const fs::path output = scratch / "table";
  std::vector<uint8_t> cut = host::lzma_encode(host::read_file(TAVRINE_SAMPLE_KERNEL), {});
  // The header lies at the front and survives the cut, so it still gives the full size while the
  // data for it runs out halfway.
  cut.resize(cut.size() / 2);
  host::write_file_atomically(scratch / "cut.lzma", cut);
  const host::ProgramResult bench = run_bench({"--stream", (scratch / "cut.lzma").string(), "-o", output.string()});
  EXPECT_EQ(bench.exit_status, 1);
  // This is the wording of write_stream_kernel: the cut stream is caught by decoding it on the
  // host.
  EXPECT_NE(bench.errors.find((scratch / "cut.lzma").string() + ": does not decode"), std::string::npos)
      << bench.errors;
  EXPECT_FALSE(fs::exists(output / "boot-cost.md"));
}

}  // namespace
}  // namespace tavrine::testing

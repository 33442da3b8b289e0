// The benchmark runs end to end over a small payload (the sample kernel) and the default image,
// writes the table it prints, and refuses what it cannot measure with the exit codes it promises.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs tavrine-bench; its standard error goes through a file in `scratch`, one per test, since
// the tests may run side by side.
CommandResult run_bench(const std::string& arguments, const fs::path& scratch) {
  fs::create_directories(scratch);
  const fs::path err_file = scratch / "stderr.txt";
  CommandResult result;
  FILE* pipe = popen((std::string(TAVRINE_BENCH) + " " + arguments + " 2>" + err_file.string()).c_str(), "r");
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(err_file);
  result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return result;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BenchSmoke, MeasuresASmallPayloadAndTheDefaultImage) {
  const fs::path scratch = fs::path(TAVRINE_BENCH_SCRATCH) / "measures";
  const fs::path output = scratch / "table";
  fs::remove_all(output);
  const CommandResult bench =
      run_bench(std::string("--kernel ") + TAVRINE_SAMPLE_KERNEL + " --runs 1 -o " + output.string(), scratch);
  ASSERT_EQ(bench.exit_code, 0) << bench.err;
  EXPECT_EQ(read_text(output / "boot-cost.md"), bench.out);
  for (const char* row : {"| startup: copy loop |", "| console: UART waits", "| decoder (LZMA SDK, -Os) |",
                          "| cache line sync over the kernel |", "| **whole boot** |",
                          "| **loader's decoder / baseline -Os**", "| baseline decoder -O3",
                          "| host: SDK decoder / xz |"}) {
    EXPECT_NE(bench.out.find(row), std::string::npos) << row << "\n" << bench.out;
  }
  EXPECT_EQ(bench.out.find(" 0 (0.00%)"), std::string::npos) << "every phase runs in every boot\n" << bench.out;
}

TEST(BenchSmoke, RefusesAMissingPayloadPartAndABadCommandLine) {
  const fs::path scratch = fs::path(TAVRINE_BENCH_SCRATCH) / "refuses";
  const fs::path output = scratch / "table";
  const CommandResult missing = run_bench("--kernel /nonexistent/kernel.bin -o " + output.string(), scratch);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("/nonexistent/kernel.bin: cannot open"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(output / "boot-cost.md"));

  EXPECT_EQ(run_bench("--runs 0", scratch).exit_code, 2);
  EXPECT_EQ(run_bench("--frobnicate", scratch).exit_code, 2);
}

}  // namespace

// The real executable: its exit codes, its messages on stderr, and a clean end when it is
// stopped by a signal in the middle of packing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/image/test_support.h"

namespace tavrine::image {
namespace {

using testing::Bytes;
using testing::directory_entries;
using testing::ScratchDir;

// Standard output and error together, as a user sees them.
host::ProgramRequest tool_request(const std::vector<std::string>& arguments,
                                  const std::filesystem::path& dir) {
  return {.program = TAVRINE_IMAGE_TOOL,
          .arguments = arguments,
          .directory = dir,
          .output = host::ProgramRequest::Output::merged};
}

struct ToolRun {
  int exit_status;
  std::string output;
};

ToolRun run_tool(const std::vector<std::string>& arguments, const std::filesystem::path& dir) {
  const host::ProgramResult result = host::run_program(tool_request(arguments, dir));
  return {result.exit_status.value_or(-1), result.output};
}

TEST(Executable, UsageErrorsExitWithTwo) {
  ScratchDir scratch;
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"kernel"}, {"kernel", "-o", "out", "--lc", "9"}, {"--bogus"}}) {
    ToolRun run = run_tool(arguments, scratch.path());
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_NE(run.output.find("tavrine-image: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Usage:"), std::string::npos) << run.output;
  }
}

TEST(Executable, HelpExitsWithZero) {
  ScratchDir scratch;
  ToolRun run = run_tool({"--help"}, scratch.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.output.starts_with("Usage:")) << run.output;
}

TEST(Executable, RefusalsExitWithOneAndWriteNothing) {
  ScratchDir scratch;
  host::write_file_atomically(
      scratch / "bad.lzma", host::lzma_stream({.properties = 0xE1,
                                               .dictionary_size = testing::fixture_dictionary_size,
                                               .uncompressed_size = 100},
                                              Bytes(20)));
  host::write_file_atomically(scratch / "empty", Bytes{});
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--stream", "bad.lzma", "-o", "out"}, "tavrine-image: bad.lzma: properties byte 0xE1"},
      {{"empty", "-o", "out"}, "tavrine-image: empty: is empty"},
      {{"missing", "-o", "out"}, "tavrine-image: missing: cannot open: No such file"},
      {{".", "-o", "out"}, "tavrine-image: .: is a directory"},
  };
  for (const auto& [arguments, message] : cases) {
    ToolRun run = run_tool(arguments, scratch.path());
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_TRUE(run.output.starts_with(message)) << run.output;
    EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
  }
}

// A kernel the user may not read. Root reads anything, so as root the tool runs as nobody.
TEST(Executable, UnreadableKernelExitsWithOne) {
  ScratchDir scratch;
  host::write_file_atomically(scratch / "kernel", Bytes(64, 1));
  std::filesystem::permissions(
      scratch.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  std::filesystem::permissions(scratch / "kernel", std::filesystem::perms::none);
  const std::string kernel = (scratch / "kernel").string();
  const std::string out = (scratch / "out").string();

  host::ProgramRequest request = tool_request({kernel, "-o", out}, "/");
  constexpr host::ProgramRequest::User nobody{65534, 65534};
  if (::geteuid() == 0) request.run_as = nobody;
  const host::ProgramResult result = host::run_program(request);
  EXPECT_EQ(result.outcome(), "exit status 1") << result.output;
  EXPECT_TRUE(
      result.output.starts_with("tavrine-image: " + kernel + ": cannot open: Permission denied"))
      << result.output;
  EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
}

// Stopped while it packs a kernel, the tool removes what it has staged and ends by the signal.
TEST(Executable, SignalDuringPackingLeavesNothing) {
  ScratchDir scratch;
  host::write_file_atomically(scratch / "kernel", testing::random_bytes(16 << 20));
  Toolchain kit = testing::broken_toolchain(scratch / "kit");  // packing comes before linking

  host::ProgramRequest request =
      tool_request({(scratch / "kernel").string(), "-o", (scratch / "out").string()}, {});
  request.environment = {"TAVRINE_LOADER_KIT=" + kit.kit_dir.string()};
  host::RunningProgram tool = host::start_program(request);

  // Wait until the staging directory exists: packing has begun.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline &&
         (!std::filesystem::exists(scratch / "out") || directory_entries(scratch / "out").empty()))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(directory_entries(scratch / "out").empty()) << "packing never started";
  tool.send_signal(SIGTERM);

  const host::ProgramResult result = tool.wait();
  EXPECT_EQ(result.signal, SIGTERM) << result.outcome();
  EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
}

}  // namespace
}  // namespace tavrine::image

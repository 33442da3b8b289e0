// The real executable: its exit codes, its messages on stderr, and a clean end when it is
// stopped by a signal in the middle of packing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/image/test_support.h"
#include "tests/image/tool_runs.h"

namespace tavrine::image {
namespace {

using testing::Bytes;
using testing::run_tool;
using testing::ScratchDir;
using testing::tool_request;
using testing::ToolRun;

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

// Stopped while it packs a kernel, the tool ends by the signal and leaves nothing: packing is
// done in memory, before anything is made on disk.
TEST(Executable, SignalDuringPackingLeavesNothing) {
  ScratchDir scratch;
  host::write_file_atomically(scratch / "kernel", testing::random_bytes(16 << 20));
  Toolchain kit = testing::broken_toolchain(scratch / "kit");  // packing comes before linking

  testing::StoppedTool tool(
      "packing", tool_request({(scratch / "kernel").string(), "-o", (scratch / "out").string()}, {},
                              {"TAVRINE_LOADER_KIT=" + kit.kit_dir.string()}));
  ASSERT_TRUE(tool.stopped()) << "packing never started";
  EXPECT_FALSE(std::filesystem::exists(scratch / "out")) << "made while packing";
  tool.send_signal(SIGTERM);

  const host::ProgramResult result = tool.resume();
  EXPECT_EQ(result.signal, SIGTERM) << result.outcome();
  EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
}

}  // namespace
}  // namespace tavrine::image

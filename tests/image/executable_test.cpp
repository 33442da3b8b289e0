// The real executable: its exit codes, its messages on stderr, the one line of a successful run,
// and a clean end when it is stopped by a signal in the middle of packing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "host/hex.h"
#include "host/input_file.h"
#include "host/loader_image.h"
#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "host/version.h"
#include "platform/memory_map.h"
#include "tests/image/test_support.h"
#include "tests/image/tool_runs.h"

namespace tavrine::image {
namespace {

using testing::Bytes;
using testing::run_tool;
using testing::ScratchDir;
using testing::tool_request;
using testing::ToolRun;

// A usage error is one line that names the problem and points to --help, not the whole usage.
TEST(Executable, UsageErrorsExitWithTwo) {
  ScratchDir scratch;
  const struct {
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {{}, "tavrine-image: missing KERNEL or --stream FILE (see --help)\n"},
      {{"kernel"}, "tavrine-image: missing -o DIR (see --help)\n"},
      {{"kernel", "-o", "out", "--lc", "9"},
       "tavrine-image: --lc takes a number from 0 to 8, not '9' (see --help)\n"},
      {{"--bogus"}, "tavrine-image: unknown option '--bogus' (see --help)\n"},
      {{"--version=1"}, "tavrine-image: unknown option '--version=1' (see --help)\n"},
  };
  for (const auto& [arguments, line] : cases) {
    ToolRun run = run_tool(arguments, scratch.path());
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_EQ(run.output, line);
  }
}

TEST(Executable, HelpExitsWithZero) {
  ScratchDir scratch;
  ToolRun run = run_tool({"--help"}, scratch.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.output.starts_with("Usage:")) << run.output;
  // Where the line of a successful run goes, and that --allow-bad-stream refuses a short stream.
  for (const char* part : {"one line on standard error", "--version",
                           "a stream shorter than its 13-byte header\n"
                           "                        is refused all the same"})
    EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
  EXPECT_EQ(run.output.find("(a short stream"), std::string::npos) << run.output;
}

TEST(Executable, VersionNamesTheToolAndTheRelease) {
  ScratchDir scratch;
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"--version"}, {"kernel", "--version"}}) {
    ToolRun run = run_tool(arguments, scratch.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, host::version_line("tavrine-image") + "\n");
    EXPECT_TRUE(run.output.starts_with("tavrine-image " TAVRINE_TEST_PROJECT_VERSION))
        << run.output;
  }
}

// A successful run prints one line on standard error and nothing on standard output: the
// kernel, stream and image sizes, and the end of the decoder's workspace, which is the RAM that
// the boot needs.
TEST(Executable, SuccessPrintsOneLineOfFigures) {
  testing::real_toolchain();  // a kit that lacks a file fails the test, naming the kit
  ScratchDir scratch;
  const Bytes kernel = testing::kernel_like_bytes(120001, 3);
  host::write_file_atomically(scratch / "kernel.bin", kernel);
  host::write_file_atomically(scratch / "kernel.lzma",
                              host::lzma_encode(kernel, {.lc = 3, .lp = 0, .pb = 2}));
  const struct {
    std::vector<std::string> arguments;
    unsigned lc, lp;
  } cases[] = {
      {{"kernel.bin", "-o", "packed"}, 1, 2},
      {{"--stream", "kernel.lzma", "-o", "carried"}, 3, 0},
  };
  for (const auto& [arguments, lc, lp] : cases) {
    host::ProgramRequest request = tool_request(arguments, scratch.path());
    request.output = host::ProgramRequest::Output::captured;
    const host::ProgramResult result = host::run_program(request);
    ASSERT_TRUE(result.succeeded()) << result.errors;
    EXPECT_EQ(result.output, "");

    const host::LoaderImage image = host::read_loader_image(scratch / arguments.back());
    const std::uint32_t ram_end = image.workspace() + 4 * host::lzma_cell_count(lc, lp);
    const std::uint32_t ram_mib = (ram_end - TAVRINE_KSEG0_BASE + (1 << 20) - 1) >> 20;
    EXPECT_EQ(result.errors, "tavrine-image: " + arguments.back() + ": kernel " +
                                 std::to_string(kernel.size()) + " bytes, stream " +
                                 std::to_string(image.payload_size()) + " bytes, image " +
                                 std::to_string(host::InputFile(image.raw_image()).size()) +
                                 " bytes; the boot needs " + std::to_string(ram_mib) +
                                 " MiB of RAM (up to " + host::hex(ram_end, 8) + ")\n");
  }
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

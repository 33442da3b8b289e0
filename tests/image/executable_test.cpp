// The real executable: its exit codes, its messages on stderr, and a clean end when it is
// stopped by a signal in the middle of packing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/image/test_support.h"
#include "tools/subprocess.h"

// Starts the built tool as a child process and judges it by how it ends, what it prints and what
// it leaves on disk. Most tests go through run_tool, which turns run_program's outcome text into a
// number. The unreadable-kernel test calls run_program itself because it may have to start the
// tool through setpriv. The signal test spawns the child directly, as it needs the process id
// while the tool is still running, and hands it this environment with one setting added. Each test
// works in its own scratch directory.
extern char** environ;

namespace tavrine::image {
namespace {

using testing::Bytes;
using testing::directory_entries;
using testing::ScratchDir;

struct ToolRun {
  // Stays -1 when the tool did not end by exiting, so it matches none of the expected codes.
  int exit_status;
  std::string output;
};

ToolRun run_tool(const std::vector<std::string>& arguments, const std::filesystem::path& dir) {
  ProgramResult result = run_program(TAVRINE_IMAGE_TOOL, arguments, dir);
  int status = -1;
  // The prefix is 12 characters long, so "exit status 2" leaves "2".
  if (result.outcome.starts_with("exit status ")) status = std::stoi(result.outcome.substr(12));
  return {status, result.output};
}

TEST(Executable, UsageErrorsExitWithTwo) {
  ScratchDir scratch;
  // No kernel file exists here, yet the code must be 2 and not the 1 of a missing input: arguments
  // are judged before the input is opened. The value 9 is one above the largest lc, 8.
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
  // The help text comes first, without the program-name prefix that the error messages carry.
  EXPECT_TRUE(run.output.starts_with("Usage:")) << run.output;
}

TEST(Executable, RefusalsExitWithOneAndWriteNothing) {
  ScratchDir scratch;
  // 0xE1 is 225, one above the largest valid properties byte, (4 * 5 + 4) * 9 + 8 = 224.
  testing::write_file(scratch / "bad.lzma", testing::lzma_stream(0xE1, 100, Bytes(20)));
  testing::write_file(scratch / "empty", {});
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--stream", "bad.lzma", "-o", "out"}, "tavrine-image: bad.lzma: properties byte 0xE1"},
      {{"empty", "-o", "out"}, "tavrine-image: empty: is empty"},
      {{"missing", "-o", "out"}, "tavrine-image: missing: cannot open: No such file"},
      {{".", "-o", "out"}, "tavrine-image: .: is a directory"},
  };
  // The cases share one directory, so output left by one would also fail those after it.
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
  testing::write_file(scratch / "kernel", Bytes(64, 1));
  // Others may pass through the directory but not list it, so the refusal comes from the kernel
  // file's own mode.
  std::filesystem::permissions(
      scratch.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  std::filesystem::permissions(scratch / "kernel", std::filesystem::perms::none);
  // The tool runs in "/", so both paths have to be absolute.
  const std::string kernel = (scratch / "kernel").string();
  const std::string out = (scratch / "out").string();

  ProgramResult result;
  if (::geteuid() == 0) {
    if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to drop root";
    result = run_program(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", TAVRINE_IMAGE_TOOL, kernel, "-o", out},
        "/");
  } else {
    result = run_program(TAVRINE_IMAGE_TOOL, {kernel, "-o", out}, "/");
  }
  // setpriv replaces itself with the tool, so this is the tool's own status on either branch.
  EXPECT_EQ(result.outcome, "exit status 1") << result.output;
  EXPECT_TRUE(
      result.output.starts_with("tavrine-image: " + kernel + ": cannot open: Permission denied"))
      << result.output;
  EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
}

// Stopped while it packs a kernel, the tool removes what it has staged and ends by the signal.
TEST(Executable, SignalDuringPackingLeavesNothing) {
  ScratchDir scratch;
  // 16 MiB stays below the kernel size limit and keeps the packer busy long enough for the signal
  // to arrive.
  testing::write_file(scratch / "kernel", testing::random_bytes(16 << 20));
  Toolchain kit = testing::broken_toolchain(scratch / "kit");  // packing comes before linking

  std::string kit_setting = "TAVRINE_LOADER_KIT=" + kit.kit_dir.string();
  // Holds pointers only: kit_setting must outlive the spawn, and the list must end with a null
  // pointer.
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  environment.push_back(kit_setting.data());
  environment.push_back(nullptr);
  std::string tool = TAVRINE_IMAGE_TOOL, kernel = (scratch / "kernel").string(), out_flag = "-o",
              out = (scratch / "out").string();
  char* argv[] = {tool.data(), kernel.data(), out_flag.data(), out.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child;
  // posix_spawn returns the error number itself, so 0 means the child was started.
  ASSERT_EQ(posix_spawn(&child, tool.c_str(), &actions, nullptr, argv, environment.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Wait until the staging directory exists: packing has begun.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The existence test comes first so that a directory not yet made is not listed. An empty one
  // does not count as begun.
  while (std::chrono::steady_clock::now() < deadline &&
         (!std::filesystem::exists(scratch / "out") || directory_entries(scratch / "out").empty()))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(directory_entries(scratch / "out").empty()) << "packing never started";
  ::kill(child, SIGTERM);

  int status = 0;
  // Waiting for the end comes before looking at the disk, since the tool cleans up after the
  // signal arrives.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exiting with a code from a signal handler would not pass; the process has to die of SIGTERM
  // itself.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
}

}  // namespace
}  // namespace tavrine::image

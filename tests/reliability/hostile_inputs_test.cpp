// Hostile inputs to the simulator that its own tests leave out: a path that is no regular file
// (a FIFO, which an unguarded read waits on for ever) and an unreadable file when the tests run as
// root. Each must be refused with a message naming the file, exit status 2 and no report file.
// The image tool's refusals (empty, short, directory, FIFO, missing and unreadable inputs) are
// covered by its own tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* watchdog = "/usr/bin/timeout";
constexpr const char* watchdog_seconds = "5";  // far more than a refusal takes
constexpr host::ProgramRequest::User nobody = {65534, 65534};

// A scratch folder that others may pass through, so that a test can run the simulator as an
// unprivileged user.
class PassableDir : public ScratchDir {
 public:
  PassableDir() { fs::permissions(path(), fs::perms::owner_all | fs::perms::others_exec); }
};

// tavrine-sim with a JSON report asked for, under a watchdog, as `user` when given.
host::ProgramResult run_sim(const PassableDir& dir, std::vector<std::string> arguments,
                            std::optional<host::ProgramRequest::User> user = {}) {
  std::vector<std::string> command = {watchdog_seconds, TAVRINE_SIM_COMMAND, "--json", (dir / "report.json").string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return host::run_program({.program = watchdog,
                            .arguments = command,
                            .directory = "/",
                            .output = host::ProgramRequest::Output::merged,
                            .run_as = user});
}

void expect_refused(const host::ProgramResult& result, const PassableDir& dir, const fs::path& file) {
  EXPECT_EQ(result.outcome(), "exit status 2") << result.output;
  EXPECT_NE(result.output.find("tavrine-sim: " + file.string() + ": "), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(dir / "report.json"));
}

TEST(HostileSimulatorInput, AFifoIsRefusedNotWaitedOn) {
  const PassableDir dir;
  const fs::path fifo = dir / "loader.elf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  expect_refused(run_sim(dir, {fifo.string()}), dir, fifo);
  expect_refused(run_sim(dir, {"--raw", fifo.string(), "--load-address", "0x80001000"}), dir, fifo);
}

TEST(HostileSimulatorInput, AnUnreadableFileIsRefusedAlsoWhenRunAsRoot) {
  const PassableDir dir;
  const fs::path file = dir / "loader.elf";
  host::write_file_atomically(file, std::string_view("not read"));
  fs::permissions(file, fs::perms::none);
  std::optional<host::ProgramRequest::User> as_nobody;
  if (::geteuid() == 0) as_nobody = nobody;
  const auto result = run_sim(dir, {file.string()}, as_nobody);
  expect_refused(result, dir, file);
  EXPECT_NE(result.output.find("Permission denied"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace tavrine::testing

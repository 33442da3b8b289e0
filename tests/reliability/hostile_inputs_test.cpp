// Hostile inputs to the simulator that its own tests leave out: a path that is no regular file
// (a FIFO, which an unguarded read waits on for ever) and an unreadable file when the tests run as
// root. Each must be refused with a message naming the file, exit status 2 and no report file.
// The image tool's refusals (empty, short, directory, FIFO, missing and unreadable inputs) are
// covered by its own tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/subprocess.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kWatchdog = "/usr/bin/timeout";
constexpr const char* kDropRoot = "/usr/bin/setpriv";
constexpr const char* kWatchdogSeconds = "5";  // far more than a refusal takes

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::path(testing::TempDir()) / "tavrine-hostile.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
    // Others may pass through, so that a test can run the simulator as an unprivileged user.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::others_exec);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// tavrine-sim with a JSON report asked for, under a watchdog; the prefix runs it (as another user).
tavrine::image::ProgramResult run_sim(const ScratchDir& dir, std::vector<std::string> arguments,
                                      std::vector<std::string> prefix = {}) {
  std::vector<std::string> command = {kWatchdogSeconds};
  command.insert(command.end(), prefix.begin(), prefix.end());
  command.push_back(TAVRINE_SIM_COMMAND);
  command.push_back("--json");
  command.push_back((dir / "report.json").string());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return tavrine::image::run_program(kWatchdog, command, "/");
}

void expect_refused(const tavrine::image::ProgramResult& result, const ScratchDir& dir, const fs::path& file) {
  EXPECT_EQ(result.outcome, "exit status 2") << result.output;
  EXPECT_NE(result.output.find("tavrine-sim: " + file.string() + ": "), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(dir / "report.json"));
}

TEST(HostileSimulatorInput, AFifoIsRefusedNotWaitedOn) {
  ScratchDir dir;
  const fs::path fifo = dir / "loader.elf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  expect_refused(run_sim(dir, {fifo.string()}), dir, fifo);
  expect_refused(run_sim(dir, {"--raw", fifo.string(), "--load-address", "0x80001000"}), dir, fifo);
}

TEST(HostileSimulatorInput, AnUnreadableFileIsRefusedAlsoWhenRunAsRoot) {
  ScratchDir dir;
  const fs::path file = dir / "loader.elf";
  std::ofstream(file) << "not read";
  fs::permissions(file, fs::perms::none);
  std::vector<std::string> as_nobody;
  if (::geteuid() == 0) {
    if (!fs::exists(kDropRoot)) GTEST_SKIP() << "no setpriv to drop root";
    as_nobody = {kDropRoot, "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  const auto result = run_sim(dir, {file.string()}, as_nobody);
  expect_refused(result, dir, file);
  EXPECT_NE(result.output.find("Permission denied"), std::string::npos) << result.output;
}

}  // namespace

// Ctrl-C (SIGINT) and SIGTERM end a run that would go on for a long time: tavrine-sim stops the
// board, writes the report and the JSON file with the outcome "interrupted", and exits with 130.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "host/error.h"
#include "host/input_file.h"
#include "host/program_runner.h"
#include "tests/sim/fixtures.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Whether the program blocks SIGINT and SIGTERM, as tavrine-sim does first thing, so that a
// signal from now on is its to answer: before that, the signal would simply end it.
bool blocks_stop_signals(pid_t pid) {
  std::istringstream status;
  try {
    status.str(host::read_kernel_file("/proc/" + std::to_string(pid) + "/status"));
  } catch (const host::FileError&) {
    return false;  // ended already
  }
  const uint64_t both = (uint64_t{1} << (SIGINT - 1)) | (uint64_t{1} << (SIGTERM - 1));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:")) return (std::stoull(line.substr(7), nullptr, 16) & both) == both;
  }
  return false;
}

struct Interruption {
  const char* name;
  int signal_number;
  bool counted;
};

void PrintTo(const Interruption& interruption, std::ostream* out) { *out << interruption.name; }

class InterruptedRun : public ::testing::TestWithParam<Interruption> {};

TEST_P(InterruptedRun, StopsAndStillReports) {
  ScratchDir dir;
  const auto json = dir / "report.json";
  // Some 34 G instructions: minutes.
  std::vector<std::string> arguments = {sim_fixture("spin.elf").string(), "--args", "0xFFFFFFFF,0,0,0",
                                        "--json", json.string()};
  if (GetParam().counted) arguments.push_back("--count");
  host::RunningProgram sim = host::start_program({.program = TAVRINE_SIM_COMMAND, .arguments = arguments});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!blocks_stop_signals(sim.pid()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into the run
  sim.send_signal(GetParam().signal_number);
  const host::ProgramResult result = sim.wait();

  EXPECT_EQ(result.outcome(), "exit status 130") << result.errors;
  EXPECT_LT(result.elapsed, std::chrono::seconds(20));
  EXPECT_TRUE(result.errors.starts_with("tavrine-sim: interrupted at 0x8000")) << result.errors;
  EXPECT_THAT(result.errors, HasSubstr("  cp0  status "));
  const std::string report = text_of(host::read_file(json));
  EXPECT_TRUE(report.starts_with("{\"outcome\": \"interrupted\", \"pc\": ")) << report;
  if (GetParam().counted) {
    EXPECT_THAT(result.errors, HasSubstr("  instructions: "));
    EXPECT_THAT(report, HasSubstr("\"instructions\": "));
  } else {
    EXPECT_THAT(report, Not(HasSubstr("\"instructions\"")));
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         ::testing::Values(Interruption{"CtrlC", SIGINT, true},
                                           Interruption{"Terminate", SIGTERM, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrine::testing

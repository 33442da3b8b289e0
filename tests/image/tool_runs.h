// Running the real tavrine-image: to its end, or stopped at a named step of its run through the
// tool's TAVRINE_IMAGE_STOP_AT hook (tools/test_stops.h), so that a test can kill it, interrupt
// it or run another tool there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/program_runner.h"

namespace tavrine::testing {

// The tool with these arguments, run in `dir`, standard output and error together as a user
// sees them, with `environment` added.
host::ProgramRequest tool_request(const std::vector<std::string>& arguments,
                                  const std::filesystem::path& dir,
                                  const std::vector<std::string>& environment = {});

struct ToolRun {
  int exit_status;
  std::string output;
};

ToolRun run_tool(const std::vector<std::string>& arguments, const std::filesystem::path& dir,
                 const std::vector<std::string>& environment = {});

// A run of the tool that stops itself at `step`; the constructor returns once it has stopped
// there (and fails the test when it ends or does not get there in time).
class StoppedTool {
 public:
  StoppedTool(std::string step, host::ProgramRequest request);

  // Whether it stopped at the step.
  bool stopped() const { return stopped_; }
  void send_signal(int signal_number) const { tool_.send_signal(signal_number); }
  // Lets it go on (SIGCONT, after any signal sent meanwhile) and waits for its end.
  host::ProgramResult resume();
  // Kills it where it stands and waits for its end.
  host::ProgramResult kill();

 private:
  host::RunningProgram tool_;
  bool stopped_ = false;
};

}  // namespace tavrine::testing

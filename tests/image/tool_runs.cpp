#include "tests/image/tool_runs.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "host/error.h"
#include "host/input_file.h"

namespace tavrine::testing {
namespace {

// How long a tool may take to reach a step: packing and linking a test kernel take well under a
// second.
constexpr auto step_timeout = std::chrono::seconds(60);

// The state letter of a process, from /proc: 'T' when stopped, 'Z' when it has ended.
char process_state(pid_t pid) {
  std::string text;
  try {
    text = host::read_kernel_file("/proc/" + std::to_string(pid) + "/stat");
  } catch (const host::FileError&) {
    return 'Z';  // reaped already
  }
  const auto name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= text.size() ? 'Z' : text[name_end + 2];
}

}  // namespace

host::ProgramRequest tool_request(const std::vector<std::string>& arguments,
                                  const std::filesystem::path& dir,
                                  const std::vector<std::string>& environment) {
  return {.program = TAVRINE_IMAGE_TOOL,
          .arguments = arguments,
          .directory = dir,
          .output = host::ProgramRequest::Output::merged,
          .environment = environment};
}

ToolRun run_tool(const std::vector<std::string>& arguments, const std::filesystem::path& dir,
                 const std::vector<std::string>& environment) {
  const host::ProgramResult result = host::run_program(tool_request(arguments, dir, environment));
  return {result.exit_status.value_or(-1), result.output};
}

StoppedTool::StoppedTool(std::string step, host::ProgramRequest request)
    : tool_([&] {
        request.environment.push_back("TAVRINE_IMAGE_STOP_AT=" + step);
        return host::start_program(request);
      }()) {
  const auto deadline = std::chrono::steady_clock::now() + step_timeout;
  for (;;) {
    const char state = process_state(tool_.pid());
    if (state == 'T' || state == 't') {
      stopped_ = true;
      return;
    }
    if (state == 'Z' || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "tavrine-image did not stop at '" << step << "'";
}

host::ProgramResult StoppedTool::resume() {
  tool_.send_signal(SIGCONT);
  return tool_.wait();
}

host::ProgramResult StoppedTool::kill() {
  tool_.send_signal(SIGKILL);
  return tool_.wait();
}

}  // namespace tavrine::testing

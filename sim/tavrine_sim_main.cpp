// tavrine-sim: boots an image on the simulated board. Standard output is the board's console
// (exactly the UART bytes); the summary goes to standard error; the exit status tells scripts
// how the run ended.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "host/version.h"
#include "sim/progress_line.h"
#include "sim/report_json.h"
#include "sim/report_text.h"
#include "sim/run_supervisor.h"
#include "sim/sim_command_line.h"
#include "sim/simulator.h"

namespace {

using namespace tavrine::sim;
namespace host = tavrine::host;

constexpr int exit_kernel_entered = 0;
constexpr int exit_halted = 10;
constexpr int exit_fault = 20;
constexpr int exit_budget = 30;
// As a shell reports a program that Ctrl-C (SIGINT, 2) ended: 128 + 2.
constexpr int exit_interrupted = 130;
constexpr int exit_refused = 2;

int exit_status(const Report& report) {
  switch (report.outcome) {
    case Outcome::kernel_entered:
      return exit_kernel_entered;
    case Outcome::halted:
      return report.kernel_entered ? exit_kernel_entered : exit_halted;
    case Outcome::fault:
      return exit_fault;
    case Outcome::budget:
      return exit_budget;
    case Outcome::interrupted:
      return exit_interrupted;
  }
  return exit_fault;
}

void write_console_byte(uint8_t byte) {
  // Unbuffered, so a terminal shows the console as the board sends it.
  while (write(STDOUT_FILENO, &byte, 1) < 0 && errno == EINTR) {
  }
}

int run(const SimCommandLine& line) {
  Simulator board(line.config);
  for (const MemoryDump& dump : line.dumps) {
    try {
      board.check_ram_range(dump.address, dump.length);
    } catch (const Error& error) {
      throw Error("--dump " + dump.file.string() + ": " + error.what());
    }
  }
  if (line.raw) {
    board.load_raw(*line.raw, line.load_address);
  } else {
    board.load_elf(*line.elf);
  }
  // A destination that cannot be written fails now, not after a long run.
  if (line.json) host::check_writable(*line.json);
  for (const MemoryDump& dump : line.dumps) host::check_writable(dump.file);

  ProgressLine progress(STDERR_FILENO, isatty(STDERR_FILENO), isatty(STDOUT_FILENO) && isatty(STDERR_FILENO));
  const Report report = [&] {
    const RunSupervisor supervisor(board, progress);
    return board.run([&progress](uint8_t byte) {
      progress.before_console(byte);
      write_console_byte(byte);
    });
  }();
  progress.erase();

  std::fputs(report_text(report).c_str(), stderr);
  if (line.json) host::write_file_atomically(*line.json, report_json(report));
  for (const MemoryDump& dump : line.dumps) {
    host::write_file_atomically(dump.file, board.read_memory(dump.address, dump.length));
  }
  return exit_status(report);
}

}  // namespace

int main(int argc, char** argv) {
  block_stop_signals();
  try {
    const SimCommandLine line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help) {
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    }
    if (line.version) {
      std::puts(host::version_line("tavrine-sim").c_str());
      return 0;
    }
    return run(line);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavrine-sim: %s\n", error.what());
    return exit_refused;
  }
}

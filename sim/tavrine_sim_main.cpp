// tavrine-sim: boots an image on the simulated board. Standard output is the board's console
// (exactly the UART bytes); the summary goes to standard error; the exit status tells scripts
// how the run ended.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "sim/report_json.h"
#include "sim/report_text.h"
#include "sim/sim_command_line.h"
#include "sim/simulator.h"

namespace {

using namespace tavrine::sim;

constexpr int exit_kernel_entered = 0;
constexpr int exit_halted = 10;
constexpr int exit_fault = 20;
constexpr int exit_budget = 30;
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

  const Report report = board.run(write_console_byte);
  std::fputs(report_text(report).c_str(), stderr);
  if (line.json) tavrine::host::write_file_atomically(*line.json, report_json(report));
  for (const MemoryDump& dump : line.dumps) {
    tavrine::host::write_file_atomically(dump.file, board.read_memory(dump.address, dump.length));
  }
  return exit_status(report);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const SimCommandLine line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help) {
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    }
    return run(line);
  } catch (const Error& error) {
    std::fprintf(stderr, "tavrine-sim: %s\n", error.what());
    return exit_refused;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavrine-sim: %s\n", error.what());
    return exit_refused;
  }
}

// tavrine-sim: boots an image on the simulated board. Standard output is the board's console
// (exactly the UART bytes); the summary goes to standard error; the exit status tells scripts
// how the run ended.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Writes to a temporary name beside `file` and renames it into place: a failed write leaves
// nothing behind.
void write_file(const std::filesystem::path& file, const void* data, size_t size) {
  const std::filesystem::path partial = file.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (out) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      throw Error(file.string() + ": cannot write");
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, file, error);
  if (error) {
    std::filesystem::remove(partial, error);
    throw Error(file.string() + ": cannot write: " + error.message());
  }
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
  if (line.json) {
    const std::string json = report_json(report);
    write_file(*line.json, json.data(), json.size());
  }
  for (const MemoryDump& dump : line.dumps) {
    const std::vector<uint8_t> bytes = board.read_memory(dump.address, dump.length);
    write_file(dump.file, bytes.data(), bytes.size());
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

/*
 * Boots one program in the simulator and turns the profile into instruction counts per phase. The
 * report must pass three checks in turn, on the outcome, the UART and the kernel bytes in memory,
 * before figures are returned. The phase map is used twice: its ranges go into the configuration,
 * and it later sums the counts reported for them.
 */
#include "bench/profiled_boot.h"

#include "bench/bench_error.h"
#include "bench/loader_image.h"
#include "platform/memory_map.h"
#include "sim/simulator.h"

#include <cstdio>

namespace tavrine::bench {
namespace {

std::string hex32(uint32_t value) {
  // Two characters of prefix, eight digits and the terminator make 11.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

BootCount count_boot(const BootProgram& program) {
  const std::vector<uint8_t> kernel = read_file(program.kernel);
  sim::BoardConfig config;
  config.count_instructions = true;
  config.profile_ranges = program.phases.profile_ranges();
  sim::Simulator board(config);
  // A flat image carries no address of its own, so the caller has to supply it.
  if (program.raw_address) {
    board.load_raw(program.file, *program.raw_address);
  } else {
    board.load_elf(program.file);
  }
  const sim::Report report = board.run();

  const std::string where = program.what + " (" + program.file.string() + ")";
  if (report.outcome != sim::Outcome::kernel_entered) {
    throw BenchError(where + ": the boot ended by " + sim::outcome_name(report.outcome) + " at PC " +
                     hex32(report.state.pc) + (report.fault ? ", " + report.fault->description : "") +
                     ", not at the kernel entry");
  }
  if (!report.uart_violations.empty()) {
    throw BenchError(where + ": broke the UART protocol: " + report.uart_violations.front());
  }
  // The comparison covers exactly the kernel file's length; memory behind it is not looked at.
  if (board.read_memory(TAVRINE_KERNEL_LOAD_ADDRESS, static_cast<uint32_t>(kernel.size())) != kernel) {
    throw BenchError(where + ": the kernel area does not hold " + program.kernel.string() + " at the kernel entry");
  }

  BootCount count;
  count.instructions = report.instructions.value_or(0);
  count.phases = program.phases.totals(report.profile_counts);
  count.kernel_bytes = kernel.size();
  return count;
}

}  // namespace tavrine::bench

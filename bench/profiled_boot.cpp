/*
 * Boots one program in the board simulator with instruction counting on and turns the counts into
 * totals per phase. The phase map supplies the address ranges before the run and folds the counts
 * for those ranges back into phases afterwards. Figures are returned only once the outcome, the
 * UART protocol and the kernel bytes in memory have passed, in that order.
 */
#include "bench/profiled_boot.h"

#include "host/error.h"
#include "host/hex.h"
#include "host/input_file.h"
#include "platform/memory_map.h"
#include "sim/simulator.h"

namespace tavrine::bench {

BootCount count_boot(const BootProgram& program) {
  const std::vector<uint8_t> kernel = host::read_file(program.kernel);
  sim::BoardConfig config;
  config.count_instructions = true;
  config.profile_ranges = program.phases.profile_ranges();
  sim::Simulator board(config);
  if (program.raw_address) {
    board.load_raw(program.file, *program.raw_address);
  } else {
    board.load_elf(program.file);
  }
  const sim::Report report = board.run();

  const std::string where = program.what + " (" + program.file.string() + ")";
  if (report.outcome != sim::Outcome::kernel_entered) {
    throw host::Error(where + ": the boot ended by " + sim::outcome_name(report.outcome) + " at PC " +
                      host::hex(report.state.pc, 8) + (report.fault ? ", " + report.fault->description : "") +
                      ", not at the kernel entry");
  }
  if (!report.uart_violations.empty()) {
    throw host::Error(where + ": broke the UART protocol: " + report.uart_violations.front());
  }
  // Compares exactly as many bytes as the expected kernel has; what lies beyond them is not looked
  // at.
  if (board.read_memory(TAVRINE_KERNEL_LOAD_ADDRESS, static_cast<uint32_t>(kernel.size())) != kernel) {
    throw host::Error(where + ": the kernel area does not hold " + program.kernel.string() + " at the kernel entry");
  }

  BootCount count;
  count.instructions = report.instructions.value_or(0);
  count.phases = program.phases.totals(report.profile_counts);
  count.kernel_bytes = kernel.size();
  return count;
}

}  // namespace tavrine::bench

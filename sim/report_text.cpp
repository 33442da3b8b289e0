/*
 * Builds the terminal report as one string: the reason for the stop, the registers, the console
 * and UART summaries, then the sections whose data was collected. Cache runs and syncs come as
 * separate lists, which report_text merges by counting cache operations. The helpers above it only
 * format what they are given and keep no state.
 */
#include "sim/report_text.h"

#include <cstdio>

#include "host/hex.h"

namespace tavrine::sim {
namespace {

// Limits the listing only; the total printed above it still counts every recorded write.
constexpr size_t listed_cp0_writes = 32;

// Four cells to a row: the indent opens cells 0, 4, 8 and so on, two spaces precede the others,
// and a newline follows cells 3, 7, up to 31. As 32 is a multiple of four, the last row is already
// ended when the cp0 line begins.
std::string registers(const CpuState& state, const char* indent) {
  std::string text;
  char cell[32];
  for (size_t i = 0; i < state.regs.size(); ++i) {
    std::snprintf(cell, sizeof cell, "%4s %08X", register_names[i], state.regs[i]);
    text += (i % 4 == 0) ? indent : "  ";
    text += cell;
    if (i % 4 == 3) text += '\n';
  }
  text += indent;
  text += "cp0  status " + host::hex(state.cp0.status, 8) + "  cause " + host::hex(state.cp0.cause, 8) +
          "  count " + host::hex(state.cp0.count, 8) + "  compare " + host::hex(state.cp0.compare, 8) +
          "  watchlo " + host::hex(state.cp0.watchlo, 8) + "  watchhi " + host::hex(state.cp0.watchhi, 8) +
          "\n";
  return text;
}

std::string ops_text(const std::vector<uint8_t>& ops) {
  std::string text;
  for (size_t i = 0; i < ops.size(); ++i) {
    if (i > 0) text += " then ";
    text += host::hex(ops[i], 2);
  }
  return text;
}

std::string stop_line(const Report& report) {
  switch (report.outcome) {
    case Outcome::kernel_entered:
      return "kernel entered at " + host::hex(report.state.pc, 8);
    case Outcome::halted:
      return std::string(report.kernel_entered ? "kernel entered, then halted"
                                               : "halted before the kernel entry") +
             " at " + host::hex(report.state.pc, 8);
    case Outcome::fault:
      return "fault at " + host::hex(report.state.pc, 8) + ": " +
             (report.fault ? report.fault->description : "?");
    case Outcome::budget:
      return "instruction budget exhausted at " + host::hex(report.state.pc, 8);
    case Outcome::interrupted:
      return "interrupted at " + host::hex(report.state.pc, 8);
  }
  return "?";
}

}  // namespace

std::string report_text(const Report& report) {
  std::string text = "tavrine-sim: " + stop_line(report) + "\n";
  text += registers(report.state, "  ");
  // A run that stopped on entering the kernel has just had that state printed, so the entry state
  // is added only when the run went on past it.
  if (report.kernel_entered && report.outcome != Outcome::kernel_entered && report.at_kernel_entry) {
    text += "  at the kernel entry (" + host::hex(report.at_kernel_entry->pc, 8) + "):\n";
    text += registers(*report.at_kernel_entry, "    ");
  }
  text += "  console: " + std::to_string(report.console.size()) + " bytes\n";
  if (report.uart_violations.empty()) {
    text += "  uart: no protocol violations\n";
  } else {
    text += "  uart: protocol violations:\n";
    for (const std::string& violation : report.uart_violations) text += "    " + violation + "\n";
  }
  if (report.instructions) text += "  instructions: " + std::to_string(*report.instructions) + "\n";
  if (report.cache_traced) {
    text += "  cache: " + std::to_string(report.cache_operations) + " operations, " +
            std::to_string(report.syncs.size()) + " syncs\n";
    size_t sync = 0;
    uint64_t before = 0;
    // The index sync lives outside the lambda, so each call resumes where the last one ended and
    // no sync is printed twice. This needs report.syncs in ascending order.
    auto syncs_up_to = [&](uint64_t operations) {
      for (; sync < report.syncs.size() && report.syncs[sync] <= operations; ++sync) {
        text += "    sync after " + std::to_string(report.syncs[sync]) + " cache operations\n";
      }
    };
    // Here before counts the operations of the runs already printed. With runs of 4 lines by 2
    // operations and 3 lines by 1, and syncs at 0, 5, 8 and 11, the order is sync 0, first run,
    // syncs 5 and 8, second run, sync 11. A sync inside a run is thus listed after it, with its
    // exact count.
    for (const CacheRun& run : report.cache_runs) {
      syncs_up_to(before);
      text += "    lines " + host::hex(run.first, 8) + ".." + host::hex(run.last, 8) + ", " +
              std::to_string(run.lines) + (run.lines == 1 ? " line, " : " lines, each ") + ops_text(run.ops) +
              "\n";
      before += run.lines * run.ops.size();
    }
    // Lists the syncs that came during or after the last run, or those at 0 when there were no
    // runs.
    syncs_up_to(before);
    text += "  cp0 writes: " + std::to_string(report.cp0_writes.size()) + "\n";
    for (size_t i = 0; i < report.cp0_writes.size() && i < listed_cp0_writes; ++i) {
      const Cp0Write& write = report.cp0_writes[i];
      text += "    " + host::hex(write.pc, 8) + ": register " + std::to_string(write.reg) + " select " +
              std::to_string(write.select) + " := " + host::hex(write.value, 8) + "\n";
    }
    if (report.cp0_writes.size() > listed_cp0_writes) text += "    ... (the JSON report has them all)\n";
  }
  if (report.watched) {
    text += "  watches: " + std::to_string(report.watch_count) + " hits\n";
    for (const WatchHit& hit : report.watch_hits) {
      text += std::string("    ") + (hit.kind == AccessKind::write ? "write" : "read") + " of " +
              std::to_string(hit.size) + " at " + host::hex(hit.address, 8) + " by " + host::hex(hit.pc, 8) +
              "\n";
    }
  }
  return text;
}

}  // namespace tavrine::sim

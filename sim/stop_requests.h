// The stop protocol of a run: a hook asks for a stop, Unicorn ends the run after the current
// instruction, and the run control (machine.h) acts on what was asked for, then resumes or ends
// the boot. Every stop is requested by a hook on the emulation thread: Unicorn skips hooks for a
// while around a stop requested from elsewhere (as its timeout does), which would lose trace
// records. The one exception is an interruption (run_interruption.h), which ends the run there
// for good.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/report.h"

namespace tavrine::sim {

class UnicornEngine;

enum class Stop {
  none,
  kernel_entry,  // execution arrived at the kernel entry
  halt,          // at a branch to itself
  budget,        // the next block would pass the instruction budget
  fault,         // a fault was recorded
  discovered,    // a block was translated whose halts or traced instructions are not hooked yet
  arm_watches,   // the PC entered the watches' arming range
  fault_block,   // a fault replay reached the block entry that faulted
  deadline,      // a fault replay ran out of time
};

// Invariants: pending() is what the processor stops for since the last clear(): the first
// request, except that a fault replaces any other; fault() is the first fault since the machine
// began, never replaced.
class StopRequests {
 public:
  explicit StopRequests(UnicornEngine& engine) : engine_(engine) {}

  void request(Stop stop);
  // Records `fault` (with the faulting instruction, when known) unless one is recorded already,
  // and asks for the stop.
  void record_fault(Fault fault, std::optional<uint32_t> pc);

  Stop pending() const { return stop_; }
  // Before each (re)start.
  void clear() { stop_ = Stop::none; }

  const std::optional<Fault>& fault() const { return fault_; }
  std::optional<uint32_t> fault_pc() const { return fault_pc_; }

 private:
  UnicornEngine& engine_;
  Stop stop_ = Stop::none;
  std::optional<Fault> fault_;
  std::optional<uint32_t> fault_pc_;
};

}  // namespace tavrine::sim

/*
 * Drives the processor in a series of starts and stops until something ends the run. The hooks
 * installed here record a fault or request a stop, and run() reads the reason once the engine has
 * returned, then either resumes from the pc it stopped at or returns a RunEnd. The constructor
 * sets the registers and installs the hooks, so run() can follow directly; report() comes after it
 * and gathers what the parts have collected. A boot and its fault replays share this loop and
 * differ in their hooks and in how blocks are counted.
 */
#include "sim/machine.h"

#include <string>

#include "host/hex.h"
#include "sim/guest_ram.h"
#include "sim/mips_exceptions.h"
#include "sim/mips_instructions.h"

namespace tavrine::sim {
namespace {

constexpr unsigned first_argument = 4;  // a0

// A boot counts what its config asks for; a replay counts blocks to find the faulting one.
BlockCounting block_counting(const BoardConfig& config, const FaultSearch& search) {
  BlockCounting counting;
  if (search.stage == FaultSearch::Stage::none) {
    // A budget cannot be kept without counting, so max_instructions turns the count on even when
    // count_instructions is off.
    counting.count = config.count_instructions || config.max_instructions;
    counting.budget = config.max_instructions;
    counting.profile_ranges = config.profile_ranges;
  } else if (search.stage == FaultSearch::Stage::step_block) {
    counting.stop_before_entry = search.block_ordinal;
  }
  return counting;
}

}  // namespace

// The engine and the stop requests must exist before the parts that take references to them, so
// the order of the members in the class matters.
Machine::Machine(const BoardConfig& config, const BootImage& image, GuestRam& ram, FaultSearch search,
                 ConsoleSink console, RunInterruption* interruption)
    : config_(config),
      image_(image),
      ram_(ram),
      search_(search),
      booting_(search.stage == FaultSearch::Stage::none),
      engine_(ram),
      interruption_(interruption),
      watched_(interruption, engine_),
      stops_(engine_),
      soc_registers_(engine_, stops_, config.uart, std::move(console)),
      blocks_(engine_, stops_, block_counting(config, search)),
      code_(engine_, stops_, ram, booting_ && config.trace_cache,
            booting_ ? std::optional(config.kernel_entry) : std::nullopt),
      watches_(engine_, stops_, ram, blocks_, config.watches),
      stepper_(engine_, stops_) {
  set_up_processor();
  install_hooks();
}

// The boot firmware's hand-off: boot arguments in a0..a3, the fill in the other registers, its
// Status, and a jump to the entry.
void Machine::set_up_processor() {
  // Starts at 1 because register 0 is hardwired to zero. The boot arguments are written afterwards
  // and replace the fill in their registers.
  for (unsigned number = 1; number < 32; ++number) engine_.set_gpr(number, register_fill(number));
  for (unsigned i = 0; i < config_.boot_args.size(); ++i) {
    engine_.set_gpr(first_argument + i, config_.boot_args[i]);
  }
  engine_.set_status(config_.status);
  engine_.set_pc(image_.entry);
}

// Hooks of one kind run in the order they were added: the block counter sees a block entry
// before the watches' arming does.
void Machine::install_hooks() {
  engine_.hook_exceptions<&Machine::on_exception>(*this);
  engine_.hook_unmapped<&Machine::on_unmapped>(*this);
  if (booting_) {
    // When the image starts at the kernel entry itself, the hook's first call is for the
    // firmware's jump and must not count as the arrival.
    skip_firmware_jump_ = image_.entry == config_.kernel_entry;
    engine_.hook_code<&Machine::on_kernel_entry>(*this, HookRange::at(config_.kernel_entry));
  }
  const bool watching = booting_ && config_.watches.any();
  // The watches need the block counter even when nothing is counted, because they ask it which
  // block an access came from; a replay needs it to number the block entries.
  if (blocks_.counting() || blocks_.profiling() || watching || !booting_) blocks_.hook();
  code_.hook();
  if (watching) watches_.hook();
}

RunEnd Machine::run(Deadline deadline) {
  blocks_.set_deadline(deadline);
  uint32_t pc = image_.entry;
  for (;;) {
    if (interrupted()) return end_at(pc);
    // Hooks whatever the previous stop revealed, so the code about to run has them. The old
    // request is then cleared, so that pending() below speaks for this start alone.
    code_.discover_from(pc);
    stops_.clear();
    const std::optional<std::string> failure = engine_.run_from(pc);
    pc = engine_.pc();
    // An engine failure becomes a fault before the check below, so it ends the run by the same
    // path as a fault recorded by a hook.
    if (failure) stops_.record_fault({FaultKind::emulator, *failure, std::nullopt}, std::nullopt);
    // A fault ends the run whatever stop was requested along with it.
    if (stops_.fault()) {
      outcome_ = Outcome::fault;
      return end_at(pc);
    }
    blocks_.settle(pc);
    switch (stops_.pending()) {
      case Stop::kernel_entry:
        soc_registers_.uart().check_idle_at("kernel entry");
        at_kernel_entry_ = capture(pc);
        if (!config_.follow) {
          outcome_ = Outcome::kernel_entered;
          return end_at(pc);
        }
        continue;
      case Stop::halt:
        soc_registers_.uart().check_idle_at("halt");
        outcome_ = Outcome::halted;
        return end_at(pc);
      case Stop::budget:
        outcome_ = Outcome::budget;
        return end_at(pc);
      case Stop::discovered:
        // Nothing to do here: discover_from() at the top of the loop hooks the queued addresses.
        continue;
      case Stop::arm_watches:
        watches_.arm();
        continue;
      case Stop::fault_block:
        // Stopped at the faulting entry of the block, before it ran: step through it.
        blocks_.stop_counting();
        stepper_.step(search_.block_start, search_.block_size);
        continue;
      case Stop::deadline: {
        // No outcome is set, so the RunEnd still carries the initial halted; gave_up is what tells
        // this end from a real halt.
        RunEnd end = end_at(pc);
        end.gave_up = true;
        return end;
      }
      case Stop::none:
        if (interrupted()) return end_at(pc);  // stopped from another thread
        [[fallthrough]];
      case Stop::fault:
        // A recorded fault has already left the loop above, so a stop that gets here has no
        // explanation and is given one, rather than being resumed without end.
        stops_.record_fault(
            {FaultKind::emulator, "Unicorn stopped at " + host::hex(pc, 8) + " for no reason it gave",
             std::nullopt},
            std::nullopt);
        outcome_ = Outcome::fault;
        return end_at(pc);
    }
  }
}

bool Machine::interrupted() {
  if (!interruption_ || !interruption_->requested()) return false;
  outcome_ = Outcome::interrupted;
  return true;
}

RunEnd Machine::end_at(uint32_t pc) const {
  RunEnd end;
  end.outcome = outcome_;
  end.pc = pc;
  end.fault_pc = stops_.fault_pc();
  // An address recorded with the fault comes first. Otherwise a step_block replay supplies the
  // last instruction it saw start; a boot leaves fault_pc empty, which is what calls for a replay.
  if (stops_.fault() && !end.fault_pc && stepper_.stepping()) end.fault_pc = stepper_.last_stepped();
  end.block_start = blocks_.block_start();
  // Instructions are four bytes each, so a block of 6 gives 24, the size in bytes that the
  // step_block replay takes.
  end.block_size = blocks_.block_instructions() * 4;
  end.block_ordinal = blocks_.ordinal();
  return end;
}

void Machine::on_kernel_entry(uint32_t address) {
  // Only the first pass that is not the firmware's jump is the arrival. With an image that starts
  // at the kernel entry, the first call clears the flag and the second counts as the arrival.
  const bool arrival = !kernel_entered_ && !skip_firmware_jump_;
  skip_firmware_jump_ = false;
  if (arrival) {
    kernel_entered_ = true;
    stops_.request(Stop::kernel_entry);
  } else if (ram_.word_at(address) == mips::halt_word) {
    // The jump that was skipped and passes after the arrival come here, where a branch to itself
    // would otherwise spin until some other stop.
    stops_.request(Stop::halt);
  }
}

void Machine::on_exception(uint32_t number) {
  stops_.record_fault(
      {FaultKind::exception,
       "CPU exception " + std::to_string(number) + " (" + mips::exception_name(number) + ")", std::nullopt},
      std::nullopt);
}

void Machine::on_unmapped(MemoryOperation operation, uint32_t address, uint32_t size) {
  const std::string bytes = std::to_string(size) + "-byte ";
  switch (operation) {
    case MemoryOperation::write:
      stops_.record_fault(
          {FaultKind::unmapped_write, bytes + "write to unmapped " + host::hex(address, 8), address},
          std::nullopt);
      break;
    // For a fetch the unmapped address is itself the faulting pc, so it is known at once; reads
    // and writes pass none and leave it to be found.
    case MemoryOperation::fetch:
      stops_.record_fault(
          {FaultKind::unmapped_fetch, "instruction fetch from unmapped " + host::hex(address, 8), address},
          address);
      break;
    case MemoryOperation::read:
      stops_.record_fault(
          {FaultKind::unmapped_read, bytes + "read from unmapped " + host::hex(address, 8), address},
          std::nullopt);
      break;
  }
}

CpuState Machine::capture(uint32_t pc) { return {pc, engine_.gprs(), engine_.read_cp0()}; }

Report Machine::report(uint32_t pc) {
  // run() returns on a fault without settling the block counter, so it is settled here, at the pc
  // the caller gives, before the counts are read.
  blocks_.settle(pc);

  Report report;
  report.outcome = outcome_;
  // The registers are those the engine holds now, while pc is the caller's and may come from a
  // replay.
  report.state = capture(pc);
  report.kernel_entered = kernel_entered_;
  report.at_kernel_entry = at_kernel_entry_;
  report.fault = stops_.fault();
  const UartModel& uart = soc_registers_.uart();
  report.console = uart.console();
  report.thr_words = uart.thr_words();
  report.uart_violations = uart.violations();
  if (blocks_.counting()) report.instructions = blocks_.executed();
  if (blocks_.profiling()) report.profile_counts = blocks_.profile_counts();
  report.cache_traced = config_.trace_cache;
  if (config_.trace_cache) {
    report.cache_runs = code_.cache_trace().runs();
    report.syncs = code_.cache_trace().syncs();
    report.cache_operations = code_.cache_trace().operations();
    report.cp0_writes = code_.cp0_writes();
  }
  // Tells a run without watches from one whose watches were never hit, as both have a count of 0.
  report.watched = config_.watches.any();
  report.watch_count = watches_.count();
  report.watch_hits = watches_.hits();
  return report;
}

}  // namespace tavrine::sim

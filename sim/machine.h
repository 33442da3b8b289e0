// One run of the board: the processor, RAM and SoC register page wired together with the parts
// that watch the run, the boot firmware's hand-off, and the run control that starts and resumes
// the processor and ends the run at the kernel entry, a halt, a fault or the budget. Internal to
// the library; Simulator (simulator.h) is the interface.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "sim/block_counter.h"
#include "sim/board_config.h"
#include "sim/boot_image.h"
#include "sim/code_discovery.h"
#include "sim/fault_replay.h"
#include "sim/memory_watches.h"
#include "sim/report.h"
#include "sim/run_interruption.h"
#include "sim/soc_register_page.h"
#include "sim/stop_requests.h"
#include "sim/unicorn_engine.h"

namespace tavrine::sim {

class GuestRam;

struct RunEnd {
  Outcome outcome = Outcome::halted;
  uint32_t pc = 0;                   // where execution stopped
  std::optional<uint32_t> fault_pc;  // the faulting instruction, when known exactly
  // find_block: the block entry in which the fault happened.
  uint32_t block_start = 0;
  uint32_t block_size = 0;
  uint64_t block_ordinal = 0;
  bool gave_up = false;  // a replay passed its deadline
};

// Invariants: a boot (FaultSearch::Stage::none) hooks what its config asks for, a replay only
// what finds the fault (block counting, halts, faults); the processor does not start once the
// interruption is requested; the kernel entry is reached at most once
// (kernel_entered_), and at_kernel_entry_ holds the state there.
class Machine {
 public:
  using ConsoleSink = std::function<void(uint8_t)>;

  // `ram` holds the placed image already; it and `interruption` (when given) must outlive the
  // machine.
  Machine(const BoardConfig& config, const BootImage& image, GuestRam& ram, FaultSearch search = {},
          ConsoleSink console = {}, RunInterruption* interruption = nullptr);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  RunEnd run(Deadline deadline = {});

  // After run(): everything the run found, with the stop at `pc` (for a fault: the faulting
  // instruction, when it has been found).
  Report report(uint32_t pc);

 private:
  void set_up_processor();
  void install_hooks();

  // Also the halt detector for a branch to itself at the kernel entry: the arrival there is the
  // kernel entry, and only a later pass is a halt.
  void on_kernel_entry(uint32_t address);
  void on_exception(uint32_t number);
  void on_unmapped(MemoryOperation operation, uint32_t address, uint32_t size);

  // Whether the run is to end as interrupted, which then is the outcome.
  bool interrupted();
  RunEnd end_at(uint32_t pc) const;
  CpuState capture(uint32_t pc);

  const BoardConfig& config_;
  const BootImage& image_;
  GuestRam& ram_;
  const FaultSearch search_;
  const bool booting_;
  UnicornEngine engine_;
  RunInterruption* const interruption_;
  const RunInterruption::Watched watched_;
  StopRequests stops_;
  SocRegisterPage soc_registers_;
  BlockCounter blocks_;
  CodeDiscovery code_;
  MemoryWatches watches_;
  FaultBlockStepper stepper_;
  Outcome outcome_ = Outcome::halted;

  // The kernel entry.
  bool skip_firmware_jump_ = false;  // the boot firmware's own jump arrives at the kernel entry
  bool kernel_entered_ = false;
  std::optional<CpuState> at_kernel_entry_;
};

}  // namespace tavrine::sim

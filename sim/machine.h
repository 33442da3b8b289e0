// One run of the board: the processor, RAM and UART wired together, the boot firmware's hand-off,
// and the run control that stops at the kernel entry, a halt, a fault or the budget. Internal to
// the library; Simulator (simulator.h) is the interface.
#pragma once

#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "sim/board_config.h"
#include "sim/boot_image.h"
#include "sim/cache_trace.h"
#include "sim/report.h"
#include "sim/uart_model.h"
#include "sim/unicorn_engine.h"

namespace tavrine::sim {

class GuestRam;

// Unicorn does not tell at which instruction a CPU exception happened (and reports only the
// block of an unmapped load or store), so a faulting boot is replayed, deterministically, to find
// it: first to learn which entry of which block faulted, then to step through that one entry.
struct FaultSearch {
  enum class Stage { none, find_block, step_block };
  Stage stage = Stage::none;
  uint64_t block_ordinal = 0;  // step_block: the faulting entry, counting blocks entered from 1
  uint32_t block_start = 0;
  uint32_t block_size = 0;
};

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

class Machine {
 public:
  using ConsoleSink = std::function<void(uint8_t)>;
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;

  // `ram` holds the placed image already; it must outlive the machine.
  Machine(const BoardConfig& config, const BootImage& image, GuestRam& ram, FaultSearch search = {},
          ConsoleSink console = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  RunEnd run(Deadline deadline = {});

  // After run(): everything the run found, with the stop at `pc` (for a fault: the faulting
  // instruction, when it has been found).
  Report report(uint32_t pc);

 private:
  enum class Stop { none, kernel_entry, halt, budget, fault, discovered, arm_watches, fault_block, deadline };

  struct WatchHook {
    Machine* machine;
    AddressRange range;
    AccessKind kind;
  };

  // Unicorn callbacks.
  static void on_block(uc_engine*, uint64_t address, uint32_t size, void* user);
  static void on_kernel_entry(uc_engine*, uint64_t address, uint32_t size, void* user);
  static void on_instruction(uc_engine*, uint64_t address, uint32_t size, void* user);
  static void on_step(uc_engine*, uint64_t address, uint32_t size, void* user);
  static void on_arm(uc_engine*, uint64_t address, uint32_t size, void* user);
  static void on_new_block(uc_engine*, uc_tb* block, uc_tb* previous, void* user);
  static void on_exception(uc_engine*, uint32_t number, void* user);
  static bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value,
                          void* user);
  static void on_watched(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* user);
  static uint64_t on_device_read(uc_engine*, uint64_t offset, unsigned size, void* user);
  static void on_device_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user);

  RunEnd end_at(uint32_t pc) const;
  void request(Stop stop);
  void set_fault(Fault fault, std::optional<uint32_t> pc);
  void set_up_processor();
  void install_hooks();
  uc_hook hook(int type, void* callback, void* user, uint64_t begin = 1, uint64_t end = 0);

  void settle_count(uint32_t pc);
  void add_to_profile(uint32_t start, uint32_t instructions);

  void scan_code(uint32_t address, uint32_t size);
  void hook_discovered();
  void record_traced(uint32_t address, uint32_t word);

  void arm_watches();
  void record_watch(AccessKind kind, uint32_t address, uint32_t size);
  uint32_t accessing_instruction(AccessKind kind, uint32_t address, uint32_t size);

  CpuState capture(uint32_t pc);

  const BoardConfig& config_;
  const BootImage& image_;
  GuestRam& ram_;
  const FaultSearch search_;
  UnicornEngine engine_;
  UartModel uart_;
  std::vector<uc_hook> hooks_;
  bool suspended_ = false;  // set while the simulator itself runs code (reading CP0)
  Deadline deadline_;
  Stop stop_ = Stop::none;
  Outcome outcome_ = Outcome::halted;

  // The kernel entry.
  bool kernel_hooked_ = false;
  bool skip_firmware_jump_ = false;  // the boot firmware's own jump arrives at the kernel entry
  bool kernel_entered_ = false;
  std::optional<CpuState> at_kernel_entry_;

  // Blocks entered: the instruction count and where execution is, kept by on_block.
  bool blocks_hooked_ = false;
  bool counted_ = false;
  uint64_t executed_ = 0;  // instructions of the blocks before the current one
  uint32_t block_start_ = 0;
  uint32_t block_instructions_ = 0;  // of the current block; 0 once settled
  uint64_t block_ordinal_ = 0;
  // Per-range counts (config.profile_ranges), added to as executed_ is.
  bool profiling_ = false;
  std::vector<uint64_t> profile_counts_;

  std::optional<Fault> fault_;
  std::optional<uint32_t> fault_pc_;
  bool stepping_ = false;  // step_block: the faulting block entry runs under a code hook
  uint32_t last_stepped_ = 0;

  // Single-address hooks on halts and traced instructions, found as code is translated.
  bool tracing_ = false;
  std::unordered_set<uint32_t> hooked_addresses_;
  std::vector<uint32_t> discovered_;  // found, not hooked yet
  CacheTrace cache_trace_;
  std::vector<Cp0Write> cp0_writes_;

  // Memory watches.
  uc_hook arm_hook_ = 0;
  bool armed_ = false;
  std::vector<std::unique_ptr<WatchHook>> watch_hooks_;
  int matched_in_block_ = -1;  // the latest instruction of the current block matched to a hit
  uint64_t watch_count_ = 0;
  std::vector<WatchHit> watch_hits_;
};

}  // namespace tavrine::sim

// Finding the instruction that faulted. Unicorn does not tell at which instruction a CPU
// exception happened (and reports only the block of an unmapped load or store), so a faulting
// boot is replayed, deterministically, on a fresh board: first to learn which entry of which
// block faulted, then to stop before that entry and step through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tavrine::sim {

struct BoardConfig;
struct BootImage;
class RunInterruption;
class StopRequests;
class UnicornEngine;

// What a machine's run is: the boot itself, or one of the replays.
struct FaultSearch {
  enum class Stage { none, find_block, step_block };
  Stage stage = Stage::none;
  // step_block: the faulting entry, counting blocks entered from 1, and its block.
  uint64_t block_ordinal = 0;
  uint32_t block_start = 0;
  uint32_t block_size = 0;
};

// The step_block replay's part in the machine: once the run has stopped before the faulting
// entry, a code hook over the block sees each of its instructions start.
// Invariant: last_stepped() is the latest of them to start before a fault was recorded, which
// is the faulting one.
class FaultBlockStepper {
 public:
  FaultBlockStepper(UnicornEngine& engine, const StopRequests& stops);

  // At Stop::fault_block, before the run resumes.
  void step(uint32_t block_start, uint32_t block_size);
  bool stepping() const { return stepping_; }
  uint32_t last_stepped() const { return last_stepped_; }

 private:
  void on_step(uint32_t address);

  UnicornEngine& engine_;
  const StopRequests& stops_;
  bool stepping_ = false;
  uint32_t last_stepped_ = 0;
};

// The faulting instruction of a boot of `image` on a board set up by `config` (`ram_size` bytes
// of RAM) that faulted without Unicorn saying where, when the replays find it. A replay may take
// somewhat longer than the boot, which took `boot_time`; past a deadline, or once `interruption`
// is requested, it is given up.
std::optional<uint32_t> locate_fault(const BoardConfig& config, const BootImage& image, uint32_t ram_size,
                                     std::chrono::steady_clock::duration boot_time,
                                     RunInterruption* interruption);

}  // namespace tavrine::sim

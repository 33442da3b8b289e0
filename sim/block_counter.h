// The instructions executed, counted per translated block as execution enters it (Unicorn tells
// a block's size, not how far it got), and the limits checked at each entry: the instruction
// budget, the block entry that a fault replay stops before, and a replay's deadline. With
// profile ranges, the count is split by address too. Hooked only when something needs it: a run
// without it pays nothing per block.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/board_config.h"
#include "sim/unicorn_engine.h"

namespace tavrine::sim {

class StopRequests;

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

struct BlockCounting {
  bool count = false;              // the count goes into the report
  std::optional<uint64_t> budget;  // stop before a block that would run past it
  std::vector<AddressRange> profile_ranges;
  std::optional<uint64_t> stop_before_entry;  // stop before this block entry (counting from 1)
};

// Invariants: executed() holds every instruction of the blocks entered before the current one;
// the current block is the block_instructions() words from block_start(), or none (0
// instructions) once settled into executed(); profile_counts()[i] holds those instructions of
// executed() whose address lies in profile_ranges[i]; ordinal() counts the block entries, less
// those stopped at before their block ran (Unicorn reports the entry again on resuming there).
class BlockCounter {
 public:
  BlockCounter(UnicornEngine& engine, StopRequests& stops, BlockCounting counting);

  // Counting begins: the block hook goes in.
  void hook();
  // Counting ends for good: the hook comes out, settle() does nothing any more.
  void stop_counting();

  void set_deadline(Deadline deadline) { deadline_ = deadline; }

  // After a stop at `pc`: the part of the current block that ran goes into the counts. A stop at
  // a block's start comes before the block ran.
  void settle(uint32_t pc);

  bool counting() const { return counting_.count; }
  bool profiling() const { return !counting_.profile_ranges.empty(); }
  uint64_t executed() const { return executed_; }
  const std::vector<uint64_t>& profile_counts() const { return profile_counts_; }

  uint32_t block_start() const { return block_start_; }
  uint32_t block_instructions() const { return block_instructions_; }
  uint64_t ordinal() const { return ordinal_; }
  // Changes at every block entry, a re-entry after a stop at the block's start included.
  uint64_t entries() const { return ordinal_ + entries_not_run_; }

 private:
  void on_block(uint32_t address, uint32_t size);
  void add_to_profile(uint32_t start, uint32_t instructions);

  UnicornEngine& engine_;
  StopRequests& stops_;
  const BlockCounting counting_;
  std::optional<HookId> hook_;
  Deadline deadline_;

  uint64_t executed_ = 0;
  uint32_t block_start_ = 0;
  uint32_t block_instructions_ = 0;
  uint64_t ordinal_ = 0;
  uint64_t entries_not_run_ = 0;  // block entries stopped at before the block ran
  std::vector<uint64_t> profile_counts_;
};

}  // namespace tavrine::sim

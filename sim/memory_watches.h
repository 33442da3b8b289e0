// Memory watches: every read or write that touches a watched range (or the other kseg window's
// alias of it) is counted, and the first max_watch_hits are recorded with the load or store that
// made them. With an arming range, no range is hooked until the PC first enters it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/board_config.h"
#include "sim/report.h"
#include "sim/unicorn_engine.h"

namespace tavrine::sim {

class BlockCounter;
class GuestRam;
class StopRequests;

// Invariants: the range hooks are in exactly when armed_; hits_ holds the first of count_ hits,
// at most max_watch_hits; matched_in_block_ is the latest instruction of the block entry
// matched_entry_ (a BlockCounter::entries() value) that a hit was put down to.
class MemoryWatches {
 public:
  // The current block comes from `blocks`, which must be hooked.
  MemoryWatches(UnicornEngine& engine, StopRequests& stops, const GuestRam& ram, const BlockCounter& blocks,
                const WatchSettings& settings);

  // Arms the watches now, or hooks the arming range.
  void hook();
  // At Stop::arm_watches.
  void arm();

  uint64_t count() const { return count_; }
  const std::vector<WatchHit>& hits() const { return hits_; }

 private:
  // One hook's range and kind. A hook's bounds start 3 bytes early so that a word access reaching
  // into the range is seen; this tells which of its accesses touch the range itself.
  struct WatchedRange {
    MemoryWatches* watches;
    AddressRange range;
    AccessKind kind;

    void on_access(uint32_t address, uint32_t size);
  };

  void on_arming_block(uint32_t address, uint32_t size);
  void hook_ranges(const std::vector<AddressRange>& ranges, AccessKind kind);
  void record(AccessKind kind, uint32_t address, uint32_t size);
  uint32_t accessing_instruction(AccessKind kind, uint32_t address, uint32_t size);

  UnicornEngine& engine_;
  StopRequests& stops_;
  const GuestRam& ram_;
  const BlockCounter& blocks_;
  const WatchSettings& settings_;
  std::optional<HookId> arming_hook_;
  bool armed_ = false;
  std::vector<std::unique_ptr<WatchedRange>> watched_;
  uint64_t matched_entry_ = 0;
  int matched_in_block_ = -1;
  uint64_t count_ = 0;
  std::vector<WatchHit> hits_;
};

}  // namespace tavrine::sim

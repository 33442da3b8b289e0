/*
 * Folds a stream of cache operations into runs: consecutive operations on one address gather in an
 * open line, which extends the last run if it lies exactly one cache line further and has the same
 * operation list.
 */
#include "sim/cache_trace.h"

#include "platform/memory_map.h"

namespace tavrine::sim {

void CacheTrace::append(std::vector<CacheRun>& runs, uint32_t address, const std::vector<uint8_t>& ops) {
  if (!runs.empty()) {
    CacheRun& run = runs.back();
    if (run.ops == ops && address == run.last + TAVRINE_CACHE_LINE_SIZE) {
      run.last = address;
      ++run.lines;
      return;
    }
  }
  runs.push_back(CacheRun{address, address, 1, ops});
}

void CacheTrace::cache_op(uint8_t op, uint32_t address) {
  ++operations_;
  if (line_open_ && address == line_address_) {
    line_ops_.push_back(op);
    return;
  }
  if (line_open_) append(closed_, line_address_, line_ops_);
  line_open_ = true;
  line_address_ = address;
  line_ops_.assign(1, op);
}

void CacheTrace::sync() { syncs_.push_back(operations_); }

std::vector<CacheRun> CacheTrace::runs() const {
  std::vector<CacheRun> runs = closed_;
  // Added to the copy only, so the line can still collect operations afterwards.
  if (line_open_) append(runs, line_address_, line_ops_);
  return runs;
}

}  // namespace tavrine::sim

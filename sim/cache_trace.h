// The executed cache operations and syncs, kept compact as they arrive: a boot syncs hundreds of
// thousands of lines, each with the same pair of operations.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/report.h"

namespace tavrine::sim {

class CacheTrace {
 public:
  void cache_op(uint8_t op, uint32_t address);
  void sync();

  // Every operation so far, in order, as runs (report.h explains them).
  std::vector<CacheRun> runs() const;
  // For each sync, how many cache operations came before it.
  const std::vector<uint64_t>& syncs() const { return syncs_; }
  uint64_t operations() const { return operations_; }

 private:
  static void append(std::vector<CacheRun>& runs, uint32_t address, const std::vector<uint8_t>& ops);

  std::vector<CacheRun> closed_;  // runs of lines whose operations are complete
  bool line_open_ = false;        // the latest line may still get operations
  uint32_t line_address_ = 0;
  std::vector<uint8_t> line_ops_;
  std::vector<uint64_t> syncs_;
  uint64_t operations_ = 0;
};

}  // namespace tavrine::sim

#include "sim/block_counter.h"

#include "sim/stop_requests.h"

namespace tavrine::sim {
namespace {

// A replay looks at the clock once per this many blocks: reading it per block would cost more
// than the block.
constexpr uint64_t blocks_per_clock_check = 1 << 16;

}  // namespace

BlockCounter::BlockCounter(UnicornEngine& engine, StopRequests& stops, BlockCounting counting)
    : engine_(engine),
      stops_(stops),
      counting_(std::move(counting)),
      profile_counts_(counting_.profile_ranges.size(), 0) {}

void BlockCounter::hook() { hook_ = engine_.hook_blocks<&BlockCounter::on_block>(*this); }

void BlockCounter::stop_counting() {
  if (hook_) engine_.remove_hook(*hook_);
  hook_.reset();
}

void BlockCounter::settle(uint32_t pc) {
  if (!hook_ || block_instructions_ == 0) return;
  const uint64_t block_end = uint64_t{block_start_} + 4 * block_instructions_;
  if (pc == block_start_) {
    --ordinal_;
    ++entries_not_run_;
  } else if (pc > block_start_ && pc < block_end) {
    executed_ += (pc - block_start_) / 4;
    add_to_profile(block_start_, (pc - block_start_) / 4);
  } else {
    executed_ += block_instructions_;
    add_to_profile(block_start_, block_instructions_);
  }
  block_instructions_ = 0;
}

// `instructions` words from `start` have run: each range gets those at its addresses.
void BlockCounter::add_to_profile(uint32_t start, uint32_t instructions) {
  if (counting_.profile_ranges.empty() || instructions == 0) return;
  const uint64_t end = uint64_t{start} + 4 * uint64_t{instructions};
  for (size_t i = 0; i < profile_counts_.size(); ++i) {
    const AddressRange& range = counting_.profile_ranges[i];
    if (range.end <= start || range.begin >= end) continue;
    // The instructions start + 4k with k from first up to (not including) past.
    const uint64_t first = range.begin <= start ? 0 : (uint64_t{range.begin} - start + 3) / 4;
    const uint64_t past = range.end >= end ? instructions : (uint64_t{range.end} - start + 3) / 4;
    if (past > first) profile_counts_[i] += past - first;
  }
}

void BlockCounter::on_block(uint32_t address, uint32_t size) {
  executed_ += block_instructions_;
  add_to_profile(block_start_, block_instructions_);
  block_start_ = address;
  block_instructions_ = size / 4;
  ++ordinal_;
  if (counting_.stop_before_entry && ordinal_ == *counting_.stop_before_entry) {
    stops_.request(Stop::fault_block);
    return;
  }
  if (deadline_ && ordinal_ % blocks_per_clock_check == 0 && std::chrono::steady_clock::now() > *deadline_) {
    stops_.request(Stop::deadline);
    return;
  }
  if (counting_.budget && executed_ + block_instructions_ > *counting_.budget) stops_.request(Stop::budget);
}

}  // namespace tavrine::sim

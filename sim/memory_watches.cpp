/*
 * Records loads and stores that touch the configured ranges, each with the instruction that made
 * it. Watching starts at once or, when an arming range is set, after a block hook there has
 * requested a stop and the run control has called arm(). From then on an access passes from the
 * engine's hook through its WatchedRange to record(), which works out the instruction from the
 * block counter's current block and the registers. The block counter must therefore be hooked
 * whenever watches are.
 */
#include "sim/memory_watches.h"

#include <algorithm>

#include "sim/block_counter.h"
#include "sim/guest_ram.h"
#include "sim/kseg.h"
#include "sim/mips_instructions.h"
#include "sim/stop_requests.h"

namespace tavrine::sim {

MemoryWatches::MemoryWatches(UnicornEngine& engine, StopRequests& stops, const GuestRam& ram,
                             const BlockCounter& blocks, const WatchSettings& settings)
    : engine_(engine), stops_(stops), ram_(ram), blocks_(blocks), settings_(settings) {}

void MemoryWatches::hook() {
  if (const auto& from = settings_.armed_from) {
    // AddressRange ends past its last byte, while hook ranges include their last address, hence
    // the -1.
    arming_hook_ = engine_.hook_blocks<&MemoryWatches::on_arming_block>(*this, {from->begin, from->end - 1});
  } else {
    arm();
  }
}

void MemoryWatches::on_arming_block(uint32_t, uint32_t) {
  if (!armed_) stops_.request(Stop::arm_watches);
}

void MemoryWatches::arm() {
  // The arming hook has done its work, and leaving it in would keep calling back on blocks in its
  // range.
  if (arming_hook_) engine_.remove_hook(*arming_hook_);
  arming_hook_.reset();
  armed_ = true;
  hook_ranges(settings_.reads, AccessKind::read);
  hook_ranges(settings_.writes, AccessKind::write);
}

// One hook per range and kind, the other kseg window's alias included, overlapping ranges merged.
void MemoryWatches::hook_ranges(const std::vector<AddressRange>& ranges, AccessKind kind) {
  std::vector<AddressRange> all;
  for (const AddressRange& range : ranges) {
    all.push_back(range);
    const auto alias = kseg_alias(range.begin);
    // The alias is added only when the whole range lies in one window: 0x80001000 to 0x80001010
    // also gives 0xA0001000 to 0xA0001010.
    if (alias && kseg_physical(range.begin, uint64_t{range.end} - range.begin)) {
      all.push_back({*alias, *alias + (range.end - range.begin)});
    }
  }
  std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
  std::vector<AddressRange> merged;
  for (const AddressRange& range : all) {
    // Ranges that merely touch are joined too. Without merging, an access in an overlap would be
    // recorded twice; max() keeps the longer end when one range lies inside another.
    if (!merged.empty() && range.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  for (const AddressRange& range : merged) {
    // The hook keeps a pointer to its WatchedRange, so each is allocated on its own and stays put
    // when the vector grows.
    watched_.push_back(std::make_unique<WatchedRange>(WatchedRange{this, range, kind}));
    // Starts 3 bytes early to catch an access that begins before the range and reaches into it:
    // for a range from 0x1002, a 4-byte access at 0xFFF covers 0x1002.
    engine_.hook_memory<&WatchedRange::on_access>(
        *watched_.back(), kind, {range.begin >= 3 ? range.begin - 3 : 0, uint64_t{range.end} - 1});
  }
}

void MemoryWatches::WatchedRange::on_access(uint32_t address, uint32_t size) {
  // Drops accesses let in by the early start that end before the range, such as one byte at 0xFFF.
  if (!range.overlaps(address, size)) return;
  watches->record(kind, address, size);
}

void MemoryWatches::record(AccessKind kind, uint32_t address, uint32_t size) {
  // The count goes on after the list of hits is full, so it can exceed the number of hits kept.
  ++count_;
  if (hits_.size() < max_watch_hits) {
    hits_.push_back({kind, address, size, accessing_instruction(kind, address, size)});
  }
}

// Unicorn gives a memory hook no PC, only the block: the instruction is the first load or
// store of the right kind in the block, after the one matched before, whose address (from the
// registers as they are now) covers the access.
uint32_t MemoryWatches::accessing_instruction(AccessKind kind, uint32_t address, uint32_t size) {
  // Compares the number of block entries, not the address, so a loop that enters the same block
  // again starts matching afresh.
  if (matched_entry_ != blocks_.entries()) {
    matched_entry_ = blocks_.entries();
    matched_in_block_ = -1;
  }
  const uint32_t block_start = blocks_.block_start();
  std::optional<int> first_match;
  for (int index = 0; index < static_cast<int>(blocks_.block_instructions()); ++index) {
    const uint32_t at = block_start + 4 * static_cast<uint32_t>(index);
    const auto word = ram_.word_at(at);
    const auto access = word ? mips::decode_memory_access(*word) : std::nullopt;
    if (!access || access->write != (kind == AccessKind::write)) continue;
    uint32_t begin = engine_.gpr(access->base) + static_cast<uint32_t>(access->offset);
    // Such an access is taken from the start of its word: 0x1003 becomes 0x1000.
    if (access->within_aligned_word) begin &= ~3u;
    if (!AddressRange{begin, begin + access->size}.overlaps(address, size)) continue;
    // With stores to one address at indexes 2 and 5, the first access matches 2 and the second
    // passes over it to 5.
    if (index > matched_in_block_) {
      matched_in_block_ = index;
      return at;
    }
    if (!first_match) first_match = index;
  }
  // With no match after the previous one, the first match in the block is reported, and with none
  // at all the block's first instruction.
  return block_start + 4 * static_cast<uint32_t>(first_match.value_or(0));
}

}  // namespace tavrine::sim

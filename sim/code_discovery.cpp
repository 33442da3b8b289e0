/*
 * Reads the words of translated code from RAM and hooks the interesting ones one by one. The work
 * goes round a loop with the run control: a scan queues new addresses, a queue that is not empty
 * requests a stop, and the next discover_from() empties it before the processor resumes. Once
 * hooked, an instruction leads either to a halt request or to an entry in the trace.
 */
#include "sim/code_discovery.h"

#include "sim/guest_ram.h"
#include "sim/mips_instructions.h"
#include "sim/stop_requests.h"
#include "sim/unicorn_engine.h"

namespace tavrine::sim {

CodeDiscovery::CodeDiscovery(UnicornEngine& engine, StopRequests& stops, const GuestRam& ram, bool tracing,
                             std::optional<uint32_t> kernel_entry_hook)
    : engine_(engine), stops_(stops), ram_(ram), tracing_(tracing), kernel_entry_hook_(kernel_entry_hook) {}

void CodeDiscovery::hook() { engine_.hook_translations<&CodeDiscovery::on_translated>(*this); }

void CodeDiscovery::discover_from(uint32_t pc) {
  // Scans from pc to the end of its page: with 4096-byte pages, a pc ending in 0xF00 leaves 0x100
  // bytes, or 64 words.
  scan(pc, unicorn_page_size - pc % unicorn_page_size);
  hook_discovered();
}

void CodeDiscovery::scan(uint32_t address, uint32_t size) {
  for (uint32_t offset = 0; offset + 4 <= size; offset += 4) {
    const uint32_t at = address + offset;
    const auto word = ram_.word_at(at);
    if (!word) return;
    const bool wanted = *word == mips::halt_word || (tracing_ && mips::is_traced(*word));
    // insert() reports whether the address is new, so a block translated again does not queue a
    // second hook, which would trace the instruction twice.
    if (wanted && hooked_.insert(at).second) discovered_.push_back(at);
  }
}

void CodeDiscovery::on_translated(uint32_t address, uint32_t size) {
  scan(address, size);
  // The block was translated without the new hooks: stop before it runs, hook, translate again.
  if (!discovered_.empty()) stops_.request(Stop::discovered);
}

void CodeDiscovery::hook_discovered() {
  for (uint32_t address : discovered_) {
    engine_.hook_code<&CodeDiscovery::on_instruction>(*this, HookRange::at(address));
    // Code translated before the hook was added does not call it, so the instruction's four bytes
    // are flushed.
    engine_.flush_translations(address, uint64_t{address} + 4);
  }
  discovered_.clear();
}

void CodeDiscovery::on_instruction(uint32_t address) {
  const auto word = ram_.word_at(address);
  if (!word) return;
  if (*word == mips::halt_word) {
    if (address != kernel_entry_hook_) stops_.request(Stop::halt);
  } else if (tracing_) {
    record_traced(address, *word);
  }
}

void CodeDiscovery::record_traced(uint32_t address, uint32_t word) {
  if (const auto cache = mips::decode_cache(word)) {
    cache_trace_.cache_op(cache->op, engine_.gpr(cache->base) + static_cast<uint32_t>(cache->offset));
  } else if (mips::is_sync(word)) {
    cache_trace_.sync();
  } else if (const auto write = mips::decode_cp0_write(word)) {
    uint32_t value = engine_.gpr(write->source);
    // The hook runs before the instruction, so the Status it will leave is worked out here: 0x400
    // is recorded as 0x401 on enable, and 0x401 as 0x400 on disable.
    if (write->interrupt_enable) {
      const uint32_t status = engine_.status();
      value = *write->interrupt_enable ? status | 1 : status & ~1u;
    }
    cp0_writes_.push_back({address, write->reg, write->select, value});
  }
}

}  // namespace tavrine::sim

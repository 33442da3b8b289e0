#include "sim/machine.h"

#include <algorithm>

#include "platform/memory_map.h"
#include "sim/guest_ram.h"
#include "sim/hex.h"
#include "sim/kseg.h"
#include "sim/mips_exceptions.h"
#include "sim/mips_instructions.h"

namespace tavrine::sim {
namespace {

constexpr unsigned first_argument = 4;  // a0

// The SoC register page that holds the UART, and the UART's block within it.
constexpr uint32_t uart_physical = TAVRINE_UART_BASE - TAVRINE_KSEG1_BASE;
constexpr uint32_t device_page_physical = uart_physical & ~0xFFFu;
constexpr uint32_t device_page_size = 0x1000;
constexpr uint32_t uart_offset_in_page = uart_physical - device_page_physical;
constexpr uint32_t uart_block_size = 0x100;

constexpr uint32_t page_size = 0x1000;

// A replay looks at the clock once per this many blocks.
constexpr uint64_t blocks_per_clock_check = 1 << 16;

Machine* machine_of(void* user) { return static_cast<Machine*>(user); }

}  // namespace

Machine::Machine(const BoardConfig& config, const BootImage& image, GuestRam& ram, FaultSearch search,
                 ConsoleSink console)
    : config_(config), image_(image), ram_(ram), search_(search), engine_(ram), uart_(config.uart) {
  uart_.set_console_sink(std::move(console));
  engine_.map_device(device_page_physical, device_page_size, on_device_read, on_device_write, this);
  set_up_processor();
  install_hooks();
}

Machine::~Machine() {
  for (uc_hook h : hooks_) engine_.remove_hook(h);
}

// The boot firmware's hand-off: boot arguments in a0..a3, the fill in the other registers, its
// Status, and a jump to the entry.
void Machine::set_up_processor() {
  for (unsigned number = 1; number < 32; ++number) engine_.set_gpr(number, register_fill(number));
  for (unsigned i = 0; i < config_.boot_args.size(); ++i) {
    engine_.set_gpr(first_argument + i, config_.boot_args[i]);
  }
  engine_.set_status(config_.status);
  engine_.set_pc(image_.entry);
}

uc_hook Machine::hook(int type, void* callback, void* user, uint64_t begin, uint64_t end) {
  uc_hook h = engine_.add_hook(type, callback, user, begin, end);
  hooks_.push_back(h);
  return h;
}

void Machine::install_hooks() {
  const bool booting = search_.stage == FaultSearch::Stage::none;
  hook(UC_HOOK_INTR, reinterpret_cast<void*>(on_exception), this);
  hook(UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), this);

  if (booting) {
    kernel_hooked_ = true;
    skip_firmware_jump_ = image_.entry == config_.kernel_entry;
    hook(UC_HOOK_CODE, reinterpret_cast<void*>(on_kernel_entry), this, config_.kernel_entry,
         config_.kernel_entry);
  }

  counted_ = booting && (config_.count_instructions || config_.max_instructions);
  const bool watching = booting && config_.watches.any();
  profiling_ = booting && !config_.profile_ranges.empty();
  profile_counts_.assign(config_.profile_ranges.size(), 0);
  blocks_hooked_ = counted_ || watching || profiling_ || !booting;
  if (blocks_hooked_) hook(UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this);

  tracing_ = booting && config_.trace_cache;
  hook(UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(on_new_block), this);

  if (watching) {
    if (const auto& from = config_.watches.armed_from) {
      arm_hook_ = hook(UC_HOOK_BLOCK, reinterpret_cast<void*>(on_arm), this, from->begin, from->end - 1);
    } else {
      arm_watches();
    }
  }
}

// Every stop is requested by a hook on the emulation thread: Unicorn skips hooks for a while
// around a stop requested from elsewhere (as its timeout does), which would lose trace records.
RunEnd Machine::run(Deadline deadline) {
  deadline_ = deadline;
  uint32_t pc = image_.entry;
  for (;;) {
    // A block translated first after a (re)start comes with no "new block" notice.
    scan_code(pc, page_size - pc % page_size);
    hook_discovered();
    stop_ = Stop::none;
    const uc_err error = engine_.start(pc, 0);
    pc = engine_.pc();
    if (error != UC_ERR_OK && !fault_) {
      set_fault({FaultKind::emulator, std::string("Unicorn stopped: ") + uc_strerror(error), std::nullopt},
                std::nullopt);
    }
    if (fault_) {
      outcome_ = Outcome::fault;
      return end_at(pc);
    }
    settle_count(pc);
    switch (stop_) {
      case Stop::kernel_entry:
        uart_.check_idle_at("kernel entry");
        at_kernel_entry_ = capture(pc);
        if (!config_.follow) {
          outcome_ = Outcome::kernel_entered;
          return end_at(pc);
        }
        continue;
      case Stop::halt:
        uart_.check_idle_at("halt");
        outcome_ = Outcome::halted;
        return end_at(pc);
      case Stop::budget:
        outcome_ = Outcome::budget;
        return end_at(pc);
      case Stop::discovered:
        continue;
      case Stop::arm_watches:
        engine_.remove_hook(arm_hook_);
        std::erase(hooks_, arm_hook_);
        arm_watches();
        continue;
      case Stop::fault_block:
        // Stopped at the faulting entry of the block, before it ran: step through it.
        hook(UC_HOOK_CODE, reinterpret_cast<void*>(on_step), this, search_.block_start,
             uint64_t{search_.block_start} + search_.block_size - 1);
        uc_ctl_remove_cache(engine_.handle(), uint64_t{search_.block_start},
                            uint64_t{search_.block_start} + search_.block_size);
        blocks_hooked_ = false;
        stepping_ = true;
        continue;
      case Stop::deadline: {
        RunEnd end = end_at(pc);
        end.gave_up = true;
        return end;
      }
      case Stop::fault:
      case Stop::none:
        set_fault(
            {FaultKind::emulator, "Unicorn stopped at " + hex32(pc) + " for no reason it gave", std::nullopt},
            std::nullopt);
        outcome_ = Outcome::fault;
        return end_at(pc);
    }
  }
}

RunEnd Machine::end_at(uint32_t pc) const {
  RunEnd end;
  end.outcome = outcome_;
  end.pc = pc;
  end.fault_pc = fault_pc_;
  end.block_start = block_start_;
  end.block_size = block_instructions_ * 4;
  end.block_ordinal = block_ordinal_;
  return end;
}

void Machine::request(Stop stop) {
  if (stop_ == Stop::none || stop == Stop::fault) stop_ = stop;
  engine_.stop();
}

void Machine::set_fault(Fault fault, std::optional<uint32_t> pc) {
  if (fault_) return;
  fault_ = std::move(fault);
  if (stepping_) pc = pc.value_or(last_stepped_);
  fault_pc_ = pc;
  request(Stop::fault);
}

// After a stop at `pc`: which part of the current block ran. A stop at a block's start comes
// before the block ran (its hook fires again when execution resumes there).
void Machine::settle_count(uint32_t pc) {
  if (!blocks_hooked_ || block_instructions_ == 0) return;
  const uint64_t block_end = uint64_t{block_start_} + 4 * block_instructions_;
  if (pc == block_start_) {
    --block_ordinal_;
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
void Machine::add_to_profile(uint32_t start, uint32_t instructions) {
  if (!profiling_ || instructions == 0) return;
  const uint64_t end = uint64_t{start} + 4 * uint64_t{instructions};
  for (size_t i = 0; i < profile_counts_.size(); ++i) {
    const AddressRange& range = config_.profile_ranges[i];
    if (range.end <= start || range.begin >= end) continue;
    // The instructions start + 4k with k from first up to (not including) past.
    const uint64_t first = range.begin <= start ? 0 : (uint64_t{range.begin} - start + 3) / 4;
    const uint64_t past = range.end >= end ? instructions : (uint64_t{range.end} - start + 3) / 4;
    if (past > first) profile_counts_[i] += past - first;
  }
}

void Machine::on_block(uc_engine*, uint64_t address, uint32_t size, void* user) {
  Machine& m = *machine_of(user);
  if (m.suspended_ || !m.blocks_hooked_) return;
  m.executed_ += m.block_instructions_;
  m.add_to_profile(m.block_start_, m.block_instructions_);
  m.block_start_ = static_cast<uint32_t>(address);
  m.block_instructions_ = size / 4;
  ++m.block_ordinal_;
  m.matched_in_block_ = -1;
  if (m.search_.stage == FaultSearch::Stage::step_block && m.block_ordinal_ == m.search_.block_ordinal) {
    m.request(Stop::fault_block);
    return;
  }
  if (m.deadline_ && m.block_ordinal_ % blocks_per_clock_check == 0 &&
      std::chrono::steady_clock::now() > *m.deadline_) {
    m.request(Stop::deadline);
    return;
  }
  if (m.config_.max_instructions && m.counted_ &&
      m.executed_ + m.block_instructions_ > *m.config_.max_instructions) {
    m.request(Stop::budget);
  }
}

// Also the halt detector for a branch to itself at the kernel entry: the arrival there is the
// kernel entry, and only a later pass is a halt.
void Machine::on_kernel_entry(uc_engine*, uint64_t address, uint32_t, void* user) {
  Machine& m = *machine_of(user);
  if (m.suspended_) return;
  const bool arrival = !m.kernel_entered_ && !m.skip_firmware_jump_;
  m.skip_firmware_jump_ = false;
  if (arrival) {
    m.kernel_entered_ = true;
    m.request(Stop::kernel_entry);
  } else if (m.ram_.word_at(static_cast<uint32_t>(address)) == mips::halt_word) {
    m.request(Stop::halt);
  }
}

// A hooked halt or traced instruction. The hook stays when the code at its address is
// overwritten (the kernel is decoded over the loader's first copy): what counts is the word
// there now.
void Machine::on_instruction(uc_engine*, uint64_t address, uint32_t, void* user) {
  Machine& m = *machine_of(user);
  const auto at = static_cast<uint32_t>(address);
  const auto word = m.ram_.word_at(at);
  if (m.suspended_ || !word) return;
  if (*word == mips::halt_word) {
    // At the kernel entry its own hook decides.
    if (!m.kernel_hooked_ || at != m.config_.kernel_entry) m.request(Stop::halt);
  } else if (m.tracing_) {
    m.record_traced(at, *word);
  }
}

void Machine::on_step(uc_engine*, uint64_t address, uint32_t, void* user) {
  machine_of(user)->last_stepped_ = static_cast<uint32_t>(address);
}

void Machine::on_exception(uc_engine*, uint32_t number, void* user) {
  Machine& m = *machine_of(user);
  if (m.suspended_) return;
  m.set_fault(
      {FaultKind::exception,
       "CPU exception " + std::to_string(number) + " (" + mips::exception_name(number) + ")", std::nullopt},
      std::nullopt);
}

bool Machine::on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
  Machine& m = *machine_of(user);
  const auto where = static_cast<uint32_t>(address);
  const std::string bytes = std::to_string(size) + "-byte ";
  switch (type) {
    case UC_MEM_WRITE_UNMAPPED:
      m.set_fault({FaultKind::unmapped_write, bytes + "write to unmapped " + hex32(where), where},
                  std::nullopt);
      break;
    case UC_MEM_FETCH_UNMAPPED:
      m.set_fault({FaultKind::unmapped_fetch, "instruction fetch from unmapped " + hex32(where), where},
                  where);
      break;
    default:
      m.set_fault({FaultKind::unmapped_read, bytes + "read from unmapped " + hex32(where), where},
                  std::nullopt);
      break;
  }
  return false;
}

// The SoC register page: the UART's block goes to the UART model; nothing else exists on this
// board.
uint64_t Machine::on_device_read(uc_engine*, uint64_t offset, unsigned size, void* user) {
  Machine& m = *machine_of(user);
  if (offset >= uart_offset_in_page && offset < uart_offset_in_page + uart_block_size) {
    return m.uart_.read(static_cast<uint32_t>(offset - uart_offset_in_page), size);
  }
  const uint32_t where = TAVRINE_KSEG1_BASE + device_page_physical + static_cast<uint32_t>(offset);
  m.set_fault(
      {FaultKind::unmapped_read,
       std::to_string(size) + "-byte read from " + hex32(where) + ", a SoC register this board lacks", where},
      std::nullopt);
  return 0;
}

void Machine::on_device_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
  Machine& m = *machine_of(user);
  if (offset >= uart_offset_in_page && offset < uart_offset_in_page + uart_block_size) {
    m.uart_.write(static_cast<uint32_t>(offset - uart_offset_in_page), size, static_cast<uint32_t>(value));
    return;
  }
  const uint32_t where = TAVRINE_KSEG1_BASE + device_page_physical + static_cast<uint32_t>(offset);
  m.set_fault(
      {FaultKind::unmapped_write,
       std::to_string(size) + "-byte write to " + hex32(where) + ", a SoC register this board lacks", where},
      std::nullopt);
}

// --- instructions hooked at their address: halts and, when tracing, cache operations, syncs
// and CP0 writes, found in each block as it is translated ---------------------------------------

void Machine::scan_code(uint32_t address, uint32_t size) {
  for (uint32_t offset = 0; offset + 4 <= size; offset += 4) {
    const uint32_t at = address + offset;
    const auto word = ram_.word_at(at);
    if (!word) return;
    const bool wanted = *word == mips::halt_word || (tracing_ && mips::is_traced(*word));
    if (wanted && hooked_addresses_.insert(at).second) discovered_.push_back(at);
  }
}

void Machine::on_new_block(uc_engine*, uc_tb* block, uc_tb*, void* user) {
  Machine& m = *machine_of(user);
  if (m.suspended_) return;
  m.scan_code(static_cast<uint32_t>(block->pc), block->size);
  // The block was translated without the new hooks: stop before it runs, hook, translate again.
  if (!m.discovered_.empty()) m.request(Stop::discovered);
}

void Machine::hook_discovered() {
  for (uint32_t address : discovered_) {
    hook(UC_HOOK_CODE, reinterpret_cast<void*>(on_instruction), this, address, address);
    uc_ctl_remove_cache(engine_.handle(), uint64_t{address}, uint64_t{address} + 4);
  }
  discovered_.clear();
}

void Machine::record_traced(uint32_t address, uint32_t word) {
  if (const auto cache = mips::decode_cache(word)) {
    cache_trace_.cache_op(cache->op, engine_.gpr(cache->base) + static_cast<uint32_t>(cache->offset));
  } else if (mips::is_sync(word)) {
    cache_trace_.sync();
  } else if (const auto write = mips::decode_cp0_write(word)) {
    uint32_t value = engine_.gpr(write->source);
    if (write->interrupt_enable) {
      uint32_t status = 0;
      uc_reg_read(engine_.handle(), UC_MIPS_REG_CP0_STATUS, &status);
      value = *write->interrupt_enable ? status | 1 : status & ~1u;
    }
    cp0_writes_.push_back({address, write->reg, write->select, value});
  }
}

// --- memory watches ----------------------------------------------------------------------------

void Machine::on_arm(uc_engine*, uint64_t, uint32_t, void* user) {
  Machine& m = *machine_of(user);
  if (!m.suspended_ && !m.armed_) m.request(Stop::arm_watches);
}

// One hook per range and kind, the other kseg window's alias included; a hook's bounds start 3
// bytes early so that a word access reaching into the range is seen.
void Machine::arm_watches() {
  armed_ = true;
  auto add = [this](const std::vector<AddressRange>& ranges, AccessKind kind) {
    std::vector<AddressRange> all;
    for (const AddressRange& range : ranges) {
      all.push_back(range);
      const auto alias = kseg_alias(range.begin);
      if (alias && kseg_physical(range.begin, uint64_t{range.end} - range.begin)) {
        all.push_back({*alias, *alias + (range.end - range.begin)});
      }
    }
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
    std::vector<AddressRange> merged;
    for (const AddressRange& range : all) {
      if (!merged.empty() && range.begin <= merged.back().end) {
        merged.back().end = std::max(merged.back().end, range.end);
      } else {
        merged.push_back(range);
      }
    }
    for (const AddressRange& range : merged) {
      watch_hooks_.push_back(std::make_unique<WatchHook>(WatchHook{this, range, kind}));
      hook(kind == AccessKind::write ? UC_HOOK_MEM_WRITE : UC_HOOK_MEM_READ,
           reinterpret_cast<void*>(on_watched), watch_hooks_.back().get(),
           range.begin >= 3 ? range.begin - 3 : 0, uint64_t{range.end} - 1);
    }
  };
  add(config_.watches.reads, AccessKind::read);
  add(config_.watches.writes, AccessKind::write);
}

void Machine::on_watched(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user) {
  const WatchHook& watch = *static_cast<WatchHook*>(user);
  Machine& m = *watch.machine;
  if (m.suspended_ || !watch.range.overlaps(static_cast<uint32_t>(address), static_cast<uint32_t>(size)))
    return;
  m.record_watch(watch.kind, static_cast<uint32_t>(address), static_cast<uint32_t>(size));
}

void Machine::record_watch(AccessKind kind, uint32_t address, uint32_t size) {
  ++watch_count_;
  if (watch_hits_.size() < max_watch_hits) {
    watch_hits_.push_back({kind, address, size, accessing_instruction(kind, address, size)});
  }
}

// Unicorn gives a memory hook no PC, only the block: the instruction is the first load or
// store of the right kind in the block, after the one matched before, whose address (from the
// registers as they are now) covers the access.
uint32_t Machine::accessing_instruction(AccessKind kind, uint32_t address, uint32_t size) {
  std::optional<int> first_match;
  for (int index = 0; index < static_cast<int>(block_instructions_); ++index) {
    const uint32_t at = block_start_ + 4 * static_cast<uint32_t>(index);
    const auto word = ram_.word_at(at);
    const auto access = word ? mips::decode_memory_access(*word) : std::nullopt;
    if (!access || access->write != (kind == AccessKind::write)) continue;
    uint32_t begin = engine_.gpr(access->base) + static_cast<uint32_t>(access->offset);
    if (access->within_aligned_word) begin &= ~3u;
    if (!AddressRange{begin, begin + access->size}.overlaps(address, size)) continue;
    if (index > matched_in_block_) {
      matched_in_block_ = index;
      return at;
    }
    if (!first_match) first_match = index;
  }
  return block_start_ + 4 * static_cast<uint32_t>(first_match.value_or(0));
}

// --- the report --------------------------------------------------------------------------------

CpuState Machine::capture(uint32_t pc) {
  suspended_ = true;
  CpuState state{pc, engine_.gprs(), engine_.read_cp0()};
  suspended_ = false;
  return state;
}

Report Machine::report(uint32_t pc) {
  for (uc_hook h : hooks_) engine_.remove_hook(h);
  hooks_.clear();
  settle_count(pc);

  Report report;
  report.outcome = outcome_;
  report.state = capture(pc);
  report.kernel_entered = kernel_entered_;
  report.at_kernel_entry = at_kernel_entry_;
  report.fault = fault_;
  report.console = uart_.console();
  report.thr_words = uart_.thr_words();
  report.uart_violations = uart_.violations();
  if (counted_) report.instructions = executed_;
  if (profiling_) report.profile_counts = profile_counts_;
  report.cache_traced = config_.trace_cache;
  if (config_.trace_cache) {
    report.cache_runs = cache_trace_.runs();
    report.syncs = cache_trace_.syncs();
    report.cache_operations = cache_trace_.operations();
    report.cp0_writes = cp0_writes_;
  }
  report.watched = config_.watches.any();
  report.watch_count = watch_count_;
  report.watch_hits = watch_hits_;
  return report;
}

}  // namespace tavrine::sim

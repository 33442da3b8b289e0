/*
 * Decides which addresses count towards which boot phase. For the loader the ranges come from
 * begin and end symbols, plus the polling loops found by reading the machine code of console_putc;
 * for a baseline program they come from function names and sizes. Both end in a PhaseMap, whose
 * ranges go to the simulator through profile_ranges and whose counts come back through totals. The
 * two are paired by index alone, so the ranges must not be reordered in between.
 */
#include "bench/boot_phases.h"

#include <algorithm>
#include <optional>

#include "bench/mips_branch.h"
#include "host/error.h"
#include "platform/memory_map.h"

namespace tavrine::bench {
namespace {

// The phases the loader declares, each from its begin symbol up to its end symbol: the copy's in
// startup, the others gathered by boot/loader.ld.in (platform/boot_phase.h).
struct DeclaredPhase {
  Phase phase;
  const char* begin;
  const char* end;
  bool runs_where_loaded;  // in startup before its copy: at the load address, not the link address
};
// The copy loop ends where its sync begins, so those two share a symbol. Phase::uart_waits has no
// entry, as its ranges are found in the code.
constexpr DeclaredPhase declared_phases[] = {
    {Phase::copy_loop, "phase_copy_loop_begin", "phase_copy_sync_begin", true},
    {Phase::copy_sync, "phase_copy_sync_begin", "phase_copy_sync_end", true},
    {Phase::console, "phase_console_begin", "phase_console_end", false},
    {Phase::decoder, "phase_decoder_begin", "phase_decoder_end", false},
    {Phase::decoder_call, "phase_decoder_call_begin", "phase_decoder_call_end", false},
    {Phase::kernel_sync, "phase_kernel_sync_begin", "phase_kernel_sync_end", false},
};

// A function without a phase stays in the list, because it separates the decoder functions around
// it.
struct Function {
  uint32_t begin, end;
  std::optional<Phase> phase;
};

// Sorted functions to ranges: neighbours of one phase become one range (fewer ranges to count).
std::vector<PhaseRange> merge(std::vector<Function> functions) {
  std::sort(functions.begin(), functions.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
  std::vector<PhaseRange> ranges;
  std::optional<Phase> previous;
  for (const Function& function : functions) {
    if (function.phase && previous == function.phase) {
      // Decoder functions at 0x100 to 0x140 and 0x144 to 0x180 become 0x100 to 0x180, the gap
      // included. The maximum keeps a shorter symbol inside a longer one from pulling the end
      // back.
      ranges.back().range.end = std::max(ranges.back().range.end, function.end);
    } else if (function.phase) {
      ranges.push_back({*function.phase, {function.begin, function.end}});
    }
    // Also set when the function has no phase, so that a later decoder function starts a range of
    // its own.
    previous = function.phase;
  }
  return ranges;
}

// The instruction word at a link address inside the raw image.
std::optional<uint32_t> word_at(const std::vector<uint8_t>& raw_image, uint32_t address) {
  if (address < TAVRINE_LINK_BASE || address % 4 != 0) return std::nullopt;
  // 64 bits wide, so that adding 4 cannot wrap around for an address near the top.
  const uint64_t offset = address - TAVRINE_LINK_BASE;
  if (offset + 4 > raw_image.size()) return std::nullopt;
  return uint32_t{raw_image[offset]} | uint32_t{raw_image[offset + 1]} << 8 | uint32_t{raw_image[offset + 2]} << 16 |
         uint32_t{raw_image[offset + 3]} << 24;
}

// Loops inside [begin, end): from a branch's target back up to the branch and its delay slot.
std::vector<sim::AddressRange> loops_in(const std::vector<uint8_t>& raw_image, uint32_t begin, uint32_t end) {
  std::vector<sim::AddressRange> loops;
  for (uint32_t at = begin; at + 4 <= end; at += 4) {
    const auto word = word_at(raw_image, at);
    const auto target = word ? branch_target(*word, at) : std::nullopt;
    // A branch at 0x110 back to 0x108 gives 0x108 to 0x118: 4 bytes for the branch and 4 for the
    // delay slot, which MIPS executes with it. A branch to itself counts as a loop; forward
    // branches and targets before the function do not.
    if (target && *target >= begin && *target <= at) loops.push_back({*target, at + 8});
  }
  return loops;
}

uint32_t declared_symbol(const host::LoaderImage& image, const char* name) {
  // Looked up first so that the error can say what the missing symbol means for the measurement.
  if (!image.symbols.find(name)) {
    throw host::FileError(image.debug_elf(), std::string("has no symbol ") + name +
                                                 ": the loader does not declare where its boot phases lie");
  }
  return image.symbol(name);
}

// A declared phase at its link addresses.
sim::AddressRange declared_range(const host::LoaderImage& image, const DeclaredPhase& declared) {
  const sim::AddressRange range{declared_symbol(image, declared.begin), declared_symbol(image, declared.end)};
  // An empty or reversed range would count nothing or wrap in the size taken from it later.
  if (range.end <= range.begin) {
    throw host::FileError(image.debug_elf(), std::string(declared.end) + " does not lie behind " + declared.begin +
                                                 ": the boot phase between them is empty");
  }
  return range;
}

sim::AddressRange at_load_address(uint32_t load_address, const sim::AddressRange& linked) {
  // Unsigned arithmetic makes this work for a load address below the link base too: from 0x3000 to
  // 0x1000 the step wraps, and 0x3010 still becomes 0x1010.
  const uint32_t to_load_address = load_address - TAVRINE_LINK_BASE;
  return {linked.begin + to_load_address, linked.end + to_load_address};
}

// The loops in console_putc, which poll the line status register; console_putc lies in the
// console phase, whose count includes them.
std::vector<sim::AddressRange> uart_waits(const host::LoaderImage& image, const sim::AddressRange& console) {
  const host::Symbol& putc = image.symbols.named("console_putc");
  if (putc.address < console.begin || putc.address + putc.size > console.end) {
    throw host::FileError(image.debug_elf(), "console_putc lies outside the console phase");
  }
  const auto waits = loops_in(image.read_raw_image(), putc.address, putc.address + putc.size);
  // Without this check a changed console_putc would quietly show no waits and count them as
  // overhead.
  if (waits.empty()) {
    throw host::FileError(image.debug_elf(), "console_putc has no loop: its UART waits are not where they were");
  }
  return waits;
}

}  // namespace

// The memory functions are matched by their full names, the SDK's by prefix, which takes in static
// ones such as LzmaDec_DecodeReal.
bool is_decoder_function(const std::string& name) {
  return name.starts_with("Lzma") || name == "memcpy" || name == "memset";
}

std::vector<sim::AddressRange> PhaseMap::profile_ranges() const {
  std::vector<sim::AddressRange> out;
  for (const PhaseRange& range : ranges) out.push_back(range.range);
  return out;
}

std::array<uint64_t, phase_count> PhaseMap::totals(const std::vector<uint64_t>& counts) const {
  // With unequal lengths the counts could not be matched to their ranges.
  if (counts.size() != ranges.size()) throw host::Error("the simulator counted no profile ranges");
  std::array<uint64_t, phase_count> totals{};
  // A phase may have several ranges: two wait loops with 40 and 60 instructions give 100.
  for (size_t i = 0; i < ranges.size(); ++i) totals[static_cast<size_t>(ranges[i].phase)] += counts[i];
  return totals;
}

PhaseMap loader_phases(const host::LoaderImage& image) {
  PhaseMap map;
  const uint32_t load_address = image.load_address();
  sim::AddressRange console{};
  for (const DeclaredPhase& declared : declared_phases) {
    const sim::AddressRange linked = declared_range(image, declared);
    // Kept for uart_waits below, which needs the console's range to check console_putc against.
    if (declared.phase == Phase::console) console = linked;
    if (declared.phase == Phase::decoder) map.decoder_code_bytes = linked.end - linked.begin;
    map.ranges.push_back({declared.phase, declared.runs_where_loaded ? at_load_address(load_address, linked) : linked});
  }
  // These overlap the console's range on purpose, so their instructions appear in both totals.
  for (const sim::AddressRange& wait : uart_waits(image, console)) map.ranges.push_back({Phase::uart_waits, wait});
  return map;
}

PhaseMap baseline_phases(const host::SymbolTable& symbols) {
  PhaseMap map;
  std::vector<Function> functions;
  for (const host::Symbol& symbol : symbols.all()) {
    // Symbols of size zero cover no instructions.
    if (!symbol.is_code() || symbol.size == 0) continue;
    const bool decoder = is_decoder_function(symbol.name);
    functions.push_back({symbol.address, symbol.address + symbol.size,
                         decoder ? std::optional{Phase::decoder} : std::nullopt});
    // Adds up symbol sizes, so gaps that merge closes are not counted as code.
    if (decoder) map.decoder_code_bytes += symbol.size;
  }
  map.ranges = merge(functions);
  return map;
}

}  // namespace tavrine::bench

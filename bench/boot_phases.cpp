/*
 * Works out which address ranges belong to which boot phase, and later adds up the simulator's
 * counts per phase. loader_phases learns each function's phase from the kit's archive members,
 * applies that to the image's symbols, and finds the UART waits and startup's copy loop by their
 * backward branches; baseline_phases goes by function name alone. Counts are matched to
 * PhaseMap::ranges by position, so the ranges must stay as they are between profile_ranges and
 * totals.
 */
#include "bench/boot_phases.h"

#include <algorithm>
#include <map>
#include <optional>

#include "bench/bench_error.h"
#include "bench/mips_branch.h"

namespace tavrine::bench {
namespace {

// Which loader object each function phase comes from, by the source file the kit's member was
// built from; every function of another object is the rest of the boot.
struct ObjectPhase {
  const char* source;
  Phase phase;
};
constexpr ObjectPhase kObjectPhases[] = {
    {"console_printf", Phase::console}, {"lp_print", Phase::console},
    {"print_number", Phase::console},   {"console_write", Phase::console},
    {"console_putc", Phase::console},   {"lzma_in_place", Phase::decoder_call},
    {"memcpy", Phase::decoder},         {"cache_line_sync", Phase::kernel_sync},
};

std::string source_of(const std::string& member) { return member.substr(0, member.find('.')); }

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
    // [0x100, 0x140) and [0x140, 0x180) of one phase become [0x100, 0x180), and a gap between such
    // neighbours is counted with them. A function without a phase in between ends the run. The
    // maximum keeps the range from shrinking when one function's range lies inside another's.
    if (function.phase && previous == function.phase) {
      ranges.back().range.end = std::max(ranges.back().range.end, function.end);
    } else if (function.phase) {
      ranges.push_back({*function.phase, {function.begin, function.end}});
    }
    previous = function.phase;
  }
  return ranges;
}

// Loops inside [begin, end): from a branch's target back up to the branch and its delay slot.
std::vector<sim::AddressRange> loops_in(const LoaderImage& image, uint32_t begin, uint32_t end) {
  std::vector<sim::AddressRange> loops;
  for (uint32_t at = begin; at + 4 <= end; at += 4) {
    const auto word = image.word_at(at);
    const auto target = word ? branch_target(*word, at) : std::nullopt;
    // Keeps branches that go backwards, or to themselves, without leaving the range. A branch at
    // 0x110 to 0x100 gives [0x100, 0x118): 4 bytes for the branch and 4 for its delay slot.
    if (target && *target >= begin && *target <= at) loops.push_back({*target, at + 8});
  }
  return loops;
}

// startup's copy loop and the cache line sync behind it, at the address where startup runs.
void add_startup_phases(const LoaderImage& image, std::vector<PhaseRange>& ranges) {
  const auto& symbols = image.symbols;
  const Symbol& startup = symbol_named(symbols, "startup", image.debug_elf());
  const uint32_t copy = symbol_named(symbols, "copy_word", image.debug_elf()).address;
  const uint32_t after_sync = symbol_named(symbols, "clear_variables", image.debug_elf()).address;
  std::optional<uint32_t> copy_end;
  for (const sim::AddressRange& loop : loops_in(image, copy, after_sync)) {
    if (loop.begin == copy) copy_end = loop.end;
  }
  if (!copy_end) {
    throw BenchError(image.debug_elf().string() + ": no branch back to copy_word before clear_variables: " +
                     "startup's copy loop is not where it was");
  }
  // The loop was found at link addresses, but this code runs at the load address. Unsigned
  // wrap-around lets the shift go downwards too: from 0x80001000 to 0x80000400 it is 0xFFFFF400,
  // and 0x80001010 plus that is 0x80000410.
  const uint32_t to_run_address = image.load_address - startup.address;
  ranges.push_back({Phase::copy_loop, {copy + to_run_address, *copy_end + to_run_address}});
  ranges.push_back({Phase::copy_sync, {*copy_end + to_run_address, after_sync + to_run_address}});
}

}  // namespace

// loader_phases asks this just for functions of the lzma_in_place object, so a memset from another
// object stays in the rest of the boot; baseline_phases asks it for the whole program.
bool is_decoder_function(const std::string& name) {
  return name.starts_with("Lzma") || name == "memcpy" || name == "memset";
}

std::vector<sim::AddressRange> PhaseMap::profile_ranges() const {
  std::vector<sim::AddressRange> out;
  for (const PhaseRange& range : ranges) out.push_back(range.range);
  return out;
}

// Takes one count per range, in the order of profile_ranges. Several ranges may add to one phase,
// and an instruction in a UART wait counts under console too, since both ranges cover it.
std::array<uint64_t, kPhaseCount> PhaseMap::totals(const std::vector<uint64_t>& counts) const {
  if (counts.size() != ranges.size()) throw BenchError("the simulator counted no profile ranges");
  std::array<uint64_t, kPhaseCount> totals{};
  for (size_t i = 0; i < ranges.size(); ++i) totals[static_cast<size_t>(ranges[i].phase)] += counts[i];
  return totals;
}

PhaseMap loader_phases(const LoaderImage& image, const std::vector<Symbol>& kit,
                       const std::filesystem::path& kit_file) {
  // The phase of each function name the kit defines; a name in two objects of different phases
  // could not be placed.
  std::map<std::string, std::optional<Phase>> phase_of;
  // A source missing from the kit is an error, because its functions would otherwise slip
  // unnoticed into the rest of the boot.
  for (const ObjectPhase& object : kObjectPhases) {
    const bool present = std::any_of(kit.begin(), kit.end(),
                                     [&](const Symbol& s) { return source_of(s.member) == object.source; });
    if (!present) throw BenchError(kit_file.string() + ": has no object built from " + object.source);
  }
  for (const Symbol& symbol : kit) {
    if (!symbol.is_code()) continue;
    std::optional<Phase> phase;
    for (const ObjectPhase& object : kObjectPhases)
      if (source_of(symbol.member) == object.source) phase = object.phase;
    // The lzma_in_place object can hold the SDK's functions as well as the call around them, so
    // here the name decides.
    if (phase == Phase::decoder_call && is_decoder_function(symbol.name)) phase = Phase::decoder;
    const auto [known, inserted] = phase_of.emplace(symbol.name, phase);
    // A repeated name is fine while the phases agree. Having no phase counts as a difference, so a
    // name shared by a listed and an unlisted object is refused too.
    if (!inserted && known->second != phase) {
      throw BenchError(kit_file.string() + ": " + symbol.name +
                       " is defined in two objects of different boot phases");
    }
  }

  PhaseMap map;
  std::vector<Function> functions;
  for (const Symbol& symbol : image.symbols) {
    if (!symbol.is_code() || symbol.size == 0) continue;
    const auto known = phase_of.find(symbol.name);
    const std::optional<Phase> phase = known == phase_of.end() ? std::nullopt : known->second;
    functions.push_back({symbol.address, symbol.address + symbol.size, phase});
    if (phase == Phase::decoder) map.decoder_code_bytes += symbol.size;
  }
  map.ranges = merge(functions);

  const Symbol& putc = symbol_named(image.symbols, "console_putc", image.debug_elf());
  const auto waits = loops_in(image, putc.address, putc.address + putc.size);
  if (waits.empty()) {
    throw BenchError(image.debug_elf().string() + ": console_putc has no loop: its UART waits are not where they were");
  }
  // Added after the merge, because these ranges lie inside the console's and must be counted
  // separately.
  for (const sim::AddressRange& wait : waits) map.ranges.push_back({Phase::uart_waits, wait});
  add_startup_phases(image, map.ranges);
  return map;
}

// Makes ranges for the decoder alone, so the other phases total zero for a baseline boot.
PhaseMap baseline_phases(const std::vector<Symbol>& symbols) {
  PhaseMap map;
  std::vector<Function> functions;
  for (const Symbol& symbol : symbols) {
    if (!symbol.is_code() || symbol.size == 0) continue;
    const bool decoder = is_decoder_function(symbol.name);
    functions.push_back({symbol.address, symbol.address + symbol.size,
                         decoder ? std::optional{Phase::decoder} : std::nullopt});
    if (decoder) map.decoder_code_bytes += symbol.size;
  }
  map.ranges = merge(functions);
  return map;
}

}  // namespace tavrine::bench

/*
 * Reads the arguments from left to right into a SimCommandLine, then checks the combinations that
 * one option cannot judge alone, and builds the help text from a template and the board's
 * defaults. Each value's text goes through a small parser that returns a finished value or throws
 * by way of bad(), so a returned line holds no half-read number or range. Paths are only stored
 * here; no file is opened. With --help or --version the combination checks are skipped, so a
 * caller must look at those two flags before it relies on an input file being set.
 */
#include "sim/sim_command_line.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "host/hex.h"
#include "platform/memory_map.h"
#include "sim/sim_error.h"

namespace tavrine::sim {

namespace {

// {name} stands for a default, filled in by usage_text().
constexpr const char* usage_template =
    R"(usage: tavrine-sim [options] FILE.elf
       tavrine-sim [options] --raw FILE --load-address ADDR

Boots a MIPS32r2 little-endian board in Unicorn: RAM from physical 0, the SoC's UART at
{uart}, boot firmware that loads the ELF file's segments and jumps to its entry with the
boot arguments in a0..a3. Runs until the kernel entry, a halt (a branch to itself), a fault,
the instruction budget or Ctrl-C (SIGINT) or SIGTERM. Standard output carries exactly the
bytes written to the UART; the summary goes to standard error, where a terminal also shows how
long a run of more than a second has taken so far.

  --raw FILE --load-address ADDR    load a flat image at ADDR and enter it there (instead of an ELF)
  --args A0,A1,A2,A3                boot arguments in a0..a3 (hex or decimal)
  --status VALUE                    CP0 Status at entry (default {status})
  --ram MIB                         RAM size, 1 to {max_ram} (default {ram})
  --fill WORD                       RAM fill pattern before loading (default 0)
  --uart-busy-reads N               LSR reads the transmitter stays busy after each write (default {busy})
  --uart-busy-at-start N            LSR reads it is busy before the first write (default {busy_at_start})
  --kernel-entry ADDR               the address whose arrival counts as kernel entry (default {entry})
  --follow                          run on into the kernel until its own stop
  --max-insns N                     instruction budget (default: none, with --follow {follow_budget})
  --count                           count executed instructions
  --trace-cache                     record cache operations, syncs and CP0 writes
  --watch-read A-B, --watch-write A-B, --watch-from A-B
                                    memory watches over [A, B) (repeatable), armed once the PC
                                    enters the --watch-from range
  --dump ADDR:LEN:FILE              write memory to FILE after the stop (repeatable)
  --json FILE                       write the whole report as JSON
  --version                         show the version
  --help                            show this text

An option's value follows it or comes after '=' (--max-insns=1000). Numbers are decimal or
0x-prefixed hex. The --follow budget holds a 16.7 MB kernel's boot (about 1.35 G instructions)
several times over: the boot and a minute or so of the kernel's own run. The --json and --dump
files are checked before the run and written after it, each whole or not at all.

Exit status: 0 kernel entered (with --follow: the kernel reached its own halt), 10 halted
before the kernel entry, 20 CPU exception or unmapped access, 30 budget exhausted, 130
interrupted (the report is written all the same), 2 bad usage or refused input.

JSON keys: outcome ("kernel-entered", "halted", "fault", "budget", "interrupted"), pc, regs
(zero, at, v0, v1, a0..a3, t0..t9, s0..s8, k0, k1, gp, sp, ra), cp0 (status, cause, count,
compare, watchlo, watchhi), kernel_entered, kernel_entry (pc, regs, cp0 at the entry), fault
(kind, description, address), console_hex, uart_violations, instructions, cache_operations,
cache_runs (first, last, lines, ops), syncs (cache operations before each sync), cp0_writes
(pc, reg, sel, value), watch_count, watch_hits (kind, addr, size, pc).
)";

// Never returns, so the parsers use it as a guard: the code after a call may count on the check
// having passed.
[[noreturn]] void bad(const std::string& option, const std::string& problem) {
  throw Error(option + ": " + problem);
}

// The whole text must be one unsigned number no greater than `max`, which is itself allowed.
// from_chars skips no spaces and takes no sign for an unsigned type, so " 5", "+5" and "-1" are
// all refused.
uint64_t parse_number(const std::string& option, std::string_view text, uint64_t max) {
  std::string_view digits = text;
  int base = 10;
  // The prefix comes off by hand because from_chars does not accept it. A bare "0x" is too short
  // to match, stays decimal, stops at the x and is refused. A leading zero alone does not mean
  // octal: "010" is ten.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // An `end` short of the text's end means trailing characters, as in "12k". On overflow
  // from_chars still moves `end` past all the digits, so 99999999999999999999 passes this test and
  // is reported below as too large.
  if (digits.empty() || error == std::errc::invalid_argument || end != digits.data() + digits.size()) {
    bad(option, "\"" + std::string(text) + "\" is not a number (decimal, or hex with 0x)");
  }
  // from_chars leaves `value` at 0 when the number overflows 64 bits, so comparing with `max`
  // alone would let such a number through as 0.
  if (error == std::errc::result_out_of_range || value > max) {
    bad(option, std::string(text) + " is too large (at most " + std::to_string(max) + ")");
  }
  return value;
}

// The cast loses nothing, since anything above 0xFFFFFFFF has been refused by then.
uint32_t parse_word(const std::string& option, std::string_view text) {
  return static_cast<uint32_t>(parse_number(option, text, std::numeric_limits<uint32_t>::max()));
}

// Splits at the first dash, which can only be the separator because numbers carry no sign.
// "0x1000-0x1010" covers the 16 bytes from 0x1000 to 0x100F; a second dash would land in B and be
// refused there as not a number.
AddressRange parse_range(const std::string& option, const std::string& text) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos) bad(option, "\"" + text + "\" is not a range A-B");
  AddressRange range{parse_word(option, text.substr(0, dash)), parse_word(option, text.substr(dash + 1))};
  if (range.begin >= range.end)
    bad(option, "the range " + text + " is empty (it is [A, B), so A must be below B)");
  return range;
}

// Splits at the first two colons only, so the file name may hold more of them: "0x80000000:16:a:b"
// dumps 16 bytes to "a:b".
MemoryDump parse_dump(const std::string& option, const std::string& text) {
  const size_t first = text.find(':');
  // A missing first colon hands its npos on to `second`, so the single test below catches either
  // colon missing, as well as an empty file name.
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos || second + 1 == text.size()) {
    bad(option, "\"" + text + "\" is not ADDR:LEN:FILE");
  }
  MemoryDump dump{parse_word(option, text.substr(0, first)),
                  parse_word(option, text.substr(first + 1, second - first - 1)), text.substr(second + 1)};
  if (dump.length == 0) bad(option, "the length is 0: nothing to dump");
  return dump;
}

// Walks the commas from left to right and demands exactly four values; an empty one, as in
// "1,,3,4", is refused by parse_word().
std::array<uint32_t, 4> parse_args(const std::string& option, const std::string& text) {
  std::array<uint32_t, 4> args{};
  size_t start = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const size_t comma = text.find(',', start);
    const bool last = i + 1 == args.size();
    // Each of the first three values must be followed by a comma and the fourth must not. "1,2,3"
    // fails at the third value, which has no comma after it, and "1,2,3,4,5" at the fourth, which
    // has one.
    if (last != (comma == std::string::npos)) bad(option, "\"" + text + "\" is not four values A0,A1,A2,A3");
    args[i] = parse_word(option, text.substr(start, last ? std::string::npos : comma - start));
    // After the last value `comma` is npos and this wraps to 0, but the loop ends before `start`
    // is used again.
    start = comma + 1;
  }
  return args;
}

}  // namespace

// The figures come from a default-constructed BoardConfig and the shared constants, so the help
// follows a changed default without an edit to the template. A new placeholder needs an entry
// here, or it is printed as it stands.
std::string usage_text() {
  const BoardConfig defaults;
  const std::pair<const char*, std::string> values[] = {
      {"{uart}", host::hex(TAVRINE_UART_BASE, 8)},
      {"{entry}", host::hex(defaults.kernel_entry, 8)},
      {"{status}", host::hex(defaults.status, 8)},
      {"{ram}", std::to_string(defaults.ram_mib)},
      {"{busy}", std::to_string(defaults.uart.busy_reads_after_write)},
      {"{busy_at_start}", std::to_string(defaults.uart.busy_reads_at_start)},
      {"{max_ram}", std::to_string(max_ram_mib)},
      {"{follow_budget}", std::to_string(default_follow_budget)}};
  std::string text = usage_template;
  for (const auto& [name, value] : values) {
    // The search resumes at the start of the inserted value, so a value must not contain its own
    // placeholder or the loop would not end. The closing brace is part of the name, which keeps
    // {busy} from matching inside {busy_at_start}.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, std::strlen(name), value);
    }
  }
  return text;
}

// Repeating an option with a single value keeps the last one, while --dump, --watch-read and
// --watch-write add to their lists. A second --watch-from or a second ELF file is refused.
SimCommandLine parse_command_line(const std::vector<std::string>& arguments) {
  SimCommandLine line;
  // Kept apart from the address because 0 can be given explicitly and so cannot stand for "not
  // given".
  bool load_address_given = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    // An option's value is the next argument, or follows '=' in the same one.
    std::string option = arguments[i];
    std::optional<std::string> attached;
    // Only arguments with two leading dashes are split, so an input file named a=b.elf stays
    // whole. The split is at the first '=': "--json=a=b" writes to "a=b".
    if (const size_t equals = option.find('='); option.starts_with("--") && equals != std::string::npos) {
      attached = option.substr(equals + 1);
      option.resize(equals);
    }
    // To be called once by an option that takes a value, and not at all by the others. It empties
    // `attached` as it takes the value, which the check after the chain relies on; otherwise it
    // advances `i`, so that the loop does not read the value again as an option.
    auto value = [&]() -> std::string {
      if (attached && attached->empty()) bad(option, "needs a value after '='");
      if (attached) return *std::exchange(attached, std::nullopt);
      if (i + 1 >= arguments.size()) bad(option, "needs a value");
      return arguments[++i];
    };
    BoardConfig& config = line.config;
    if (option == "--help" || option == "-h") {
      line.help = true;
    } else if (option == "--version") {
      line.version = true;
    } else if (option == "--raw") {
      line.raw = value();
    } else if (option == "--load-address") {
      line.load_address = parse_word(option, value());
      load_address_given = true;
    } else if (option == "--args") {
      config.boot_args = parse_args(option, value());
    } else if (option == "--status") {
      config.status = parse_word(option, value());
    } else if (option == "--ram") {
      // The upper bound is enforced by the parser, which leaves only zero to refuse.
      const uint64_t mib = parse_number(option, value(), max_ram_mib);
      if (mib == 0) bad(option, "the board needs at least 1 MiB of RAM");
      config.ram_mib = static_cast<uint32_t>(mib);
    } else if (option == "--fill") {
      config.fill_word = parse_word(option, value());
    } else if (option == "--uart-busy-reads") {
      config.uart.busy_reads_after_write = parse_word(option, value());
    } else if (option == "--uart-busy-at-start") {
      config.uart.busy_reads_at_start = parse_word(option, value());
    } else if (option == "--kernel-entry") {
      config.kernel_entry = parse_word(option, value());
    } else if (option == "--follow") {
      config.follow = true;
    } else if (option == "--max-insns") {
      config.max_instructions = parse_number(option, value(), std::numeric_limits<uint64_t>::max());
    } else if (option == "--count") {
      config.count_instructions = true;
    } else if (option == "--trace-cache") {
      config.trace_cache = true;
    } else if (option == "--watch-read") {
      config.watches.reads.push_back(parse_range(option, value()));
    } else if (option == "--watch-write") {
      config.watches.writes.push_back(parse_range(option, value()));
    } else if (option == "--watch-from") {
      if (config.watches.armed_from) bad(option, "given twice: there is one arming range");
      config.watches.armed_from = parse_range(option, value());
    } else if (option == "--dump") {
      line.dumps.push_back(parse_dump(option, value()));
    } else if (option == "--json") {
      // A lone "-" is too short for the unknown-option test below and is taken as a file name.
      line.json = value();
    } else if (option.size() > 1 && option[0] == '-') {
      bad(option, "unknown option (see --help)");
    } else if (line.elf) {
      bad(option, "a second input file: give one ELF file (or --raw)");
    } else {
      line.elf = option;
    }
    // An attached value that no branch took belongs to an option without one, such as --count=5.
    if (attached) bad(option, "takes no value");
  }
  // Help and version need no input file. A malformed option anywhere on the line has still been
  // refused by now, since the loop reads every argument.
  if (line.help || line.version) return line;
  // Past these four checks exactly one of `raw` and `elf` is set, and a load address goes with
  // `raw` alone. The program's run() depends on this when it dereferences `elf` because `raw` is
  // absent.
  if (line.raw && line.elf) bad("--raw", "give either an ELF file or --raw, not both");
  if (line.raw && !load_address_given) bad("--raw", "needs --load-address ADDR");
  if (!line.raw && load_address_given) bad("--load-address", "only goes with --raw");
  if (!line.raw && !line.elf) throw Error("no input: give FILE.elf or --raw FILE --load-address ADDR");
  if (line.config.watches.armed_from && !line.config.watches.any()) {
    bad("--watch-from", "arms watches, but no --watch-read or --watch-write was given");
  }
  // Decided after the loop, so --follow and --max-insns may come in either order and an explicit
  // budget is kept.
  if (line.config.follow && !line.config.max_instructions)
    line.config.max_instructions = default_follow_budget;
  return line;
}

}  // namespace tavrine::sim

/*
 * Runs nm, turns its listing into Symbol records and looks them up by name. A line that does not
 * parse ends the reading with an exception, so a symbol is not silently lost. find_symbol returns
 * the first match or null, while symbol_named insists on exactly one. Both hand back a place
 * inside the caller's vector, valid only while that vector lives and is not reallocated.
 */
#include "bench/symbols.h"

#include <charconv>
#include <sstream>

#include "bench/bench_error.h"
#include "bench/process.h"

namespace tavrine::bench {
namespace {

// nm prints a 32-bit MIPS address sign-extended to 64 bits (ffffffff82000000).
std::optional<uint32_t> parse_hex(const std::string& text) {
  // A sign-extended address needs all 64 bits; in a 32-bit value from_chars would report it as out
  // of range.
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The end must be reached too: "12G" parses as 12 but stops at the G and is refused.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Keeping the low half undoes the sign extension: ffffffff82000000 becomes 0x82000000.
  return static_cast<uint32_t>(value);
}

}  // namespace

std::vector<Symbol> read_symbols(const std::filesystem::path& nm, const std::filesystem::path& file) {
  const ProgramRun run = run_checked(nm, {"--defined-only", "--print-size", file.string()});
  std::vector<Symbol> symbols;
  std::string member;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // A line such as "memcpy.o:" names the archive member for the symbols after it, until the next
    // such line. Symbol lines contain spaces, so a name ending in a colon is not mistaken for one.
    if (line.back() == ':' && line.find(' ') == std::string::npos) {
      member = line.substr(0, line.size() - 1);
      continue;
    }
    // "ADDRESS SIZE TYPE NAME" or, without a size, "ADDRESS TYPE NAME".
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    Symbol symbol;
    symbol.member = member;
    std::optional<uint32_t> address = words.empty() ? std::nullopt : parse_hex(words[0]);
    // Starts as a present 0, so a three-word line passes the check below without a size, while an
    // unreadable size in a four-word line becomes empty and fails it.
    std::optional<uint32_t> size = uint32_t{0};
    if (words.size() == 4) {
      size = parse_hex(words[1]);
      symbol.type = words[2].size() == 1 ? words[2][0] : '?';
      symbol.name = words[3];
    } else if (words.size() == 3) {
      symbol.type = words[1].size() == 1 ? words[1][0] : '?';
      symbol.name = words[2];
    }
    // Lines with any other number of words end here as well, because their name stays empty.
    if (!address || !size || symbol.name.empty()) {
      throw BenchError(file.string() + ": cannot read nm's line '" + line + "'");
    }
    symbol.address = *address;
    symbol.size = *size;
    symbols.push_back(symbol);
  }
  return symbols;
}

const Symbol* find_symbol(const std::vector<Symbol>& symbols, const std::string& name) {
  for (const Symbol& symbol : symbols)
    if (symbol.name == name) return &symbol;
  return nullptr;
}

const Symbol& symbol_named(const std::vector<Symbol>& symbols, const std::string& name,
                           const std::filesystem::path& file) {
  const Symbol* found = nullptr;
  // The search goes on after a match, since different members of an archive can define the same
  // name.
  for (const Symbol& symbol : symbols) {
    if (symbol.name != name) continue;
    if (found) throw BenchError(file.string() + ": the symbol " + name + " is defined more than once");
    found = &symbol;
  }
  if (!found) throw BenchError(file.string() + ": has no symbol " + name);
  return *found;
}

}  // namespace tavrine::bench

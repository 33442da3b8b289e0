#include "host/symbols.h"

#include <charconv>
#include <optional>
#include <sstream>

#include "host/cross_tools.h"
#include "host/error.h"
#include "host/program_runner.h"

namespace tavrine::host {
namespace {

// nm prints a 32-bit MIPS address sign-extended to 64 bits (ffffffff82000000).
std::optional<uint32_t> parse_hex(const std::string& text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

SymbolTable SymbolTable::read(const std::filesystem::path& file) {
  const ProgramResult listing =
      run_checked({.program = cross_nm, .arguments = {"--defined-only", "--print-size", file.string()}});
  SymbolTable table;
  table.file_ = file;
  std::string member;
  std::istringstream lines(listing.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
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
    std::optional<uint32_t> size = uint32_t{0};
    if (words.size() == 4) {
      size = parse_hex(words[1]);
      symbol.type = words[2].size() == 1 ? words[2][0] : '?';
      symbol.name = words[3];
    } else if (words.size() == 3) {
      symbol.type = words[1].size() == 1 ? words[1][0] : '?';
      symbol.name = words[2];
    }
    if (!address || !size || symbol.name.empty()) throw FileError(file, "cannot read nm's line '" + line + "'");
    symbol.address = *address;
    symbol.size = *size;
    table.symbols_.push_back(symbol);
  }
  return table;
}

const Symbol* SymbolTable::find(std::string_view name) const {
  for (const Symbol& symbol : symbols_)
    if (symbol.name == name) return &symbol;
  return nullptr;
}

const Symbol& SymbolTable::named(std::string_view name) const {
  const Symbol* found = nullptr;
  for (const Symbol& symbol : symbols_) {
    if (symbol.name != name) continue;
    if (found) throw FileError(file_, "the symbol " + std::string(name) + " is defined more than once");
    found = &symbol;
  }
  if (!found) throw FileError(file_, "has no symbol " + std::string(name));
  return *found;
}

}  // namespace tavrine::host

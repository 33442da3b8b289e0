// The symbols of a MIPS object, executable or archive, as the cross toolchain's nm lists them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrine::bench {

struct Symbol {
  std::string member;  // the archive member that defines it ("" outside an archive)
  std::string name;
  uint32_t address = 0;
  uint32_t size = 0;  // 0 when nm gives none (labels, absolute symbols)
  char type = '?';    // nm's letter: 'T'/'t' code, 'R'/'r' read-only data, 'A' absolute, ...

  bool is_code() const { return type == 'T' || type == 't'; }
};

// The defined symbols of `file`, read with `nm`. Throws BenchError when nm fails or prints what
// it should not.
std::vector<Symbol> read_symbols(const std::filesystem::path& nm, const std::filesystem::path& file);

// The one symbol called `name`; throws BenchError naming `file` when there is none or several.
const Symbol& symbol_named(const std::vector<Symbol>& symbols, const std::string& name,
                           const std::filesystem::path& file);
const Symbol* find_symbol(const std::vector<Symbol>& symbols, const std::string& name);

}  // namespace tavrine::bench

// The symbols of a MIPS object, executable or archive, as the cross toolchain's nm lists them:
// how the host programs find the link-time addresses of an image (payload bounds, stack top,
// the boot's phases) and which archive member defines what.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrine::host {

struct Symbol {
  std::string member;  // the archive member that defines it ("" outside an archive)
  std::string name;
  uint32_t address = 0;
  uint32_t size = 0;  // 0 when nm gives none (labels, absolute symbols)
  char type = '?';    // nm's letter: 'T'/'t' code, 'R'/'r' read-only data, 'A' absolute, ...

  bool is_code() const { return type == 'T' || type == 't'; }
};

class SymbolTable {
 public:
  // The defined symbols of `file`. Throws host::Error when nm fails or prints what it should not.
  static SymbolTable read(const std::filesystem::path& file);

  const std::filesystem::path& file() const { return file_; }
  const std::vector<Symbol>& all() const { return symbols_; }

  // The symbol of that name, or nullptr.
  const Symbol* find(std::string_view name) const;
  // The one symbol of that name; throws host::FileError naming the file when there is none or
  // more than one.
  const Symbol& named(std::string_view name) const;
  uint32_t address(std::string_view name) const { return named(name).address; }

 private:
  std::filesystem::path file_;
  std::vector<Symbol> symbols_;
};

}  // namespace tavrine::host

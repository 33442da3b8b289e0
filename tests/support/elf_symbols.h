// The symbols of a cross-built ELF file by name, as the image tool's tests look them up; a map
// over host::SymbolTable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "host/symbols.h"

inline std::map<std::string, uint32_t> elf_symbols(const std::filesystem::path& elf) {
  const tavrine::host::SymbolTable table = tavrine::host::SymbolTable::read(elf);
  std::map<std::string, uint32_t> symbols;
  for (const tavrine::host::Symbol& symbol : table.all()) symbols[symbol.name] = symbol.address;
  return symbols;
}

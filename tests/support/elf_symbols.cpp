/*
 * Runs the cross nm on an ELF file and turns its listing into a map from symbol name to address,
 * throwing with nm's output when it fails.
 */
#include "tests/support/elf_symbols.h"

#include <sstream>
#include <stdexcept>

#include "tools/subprocess.h"

std::map<std::string, uint32_t> elf_symbols(const std::filesystem::path& elf) {
  const auto listing = tavrine::image::run_program(TAVRINE_CROSS_NM, {elf.string()}, elf.parent_path());
  if (!listing.succeeded) throw std::runtime_error("nm failed on " + elf.string() + ": " + listing.output);
  std::map<std::string, uint32_t> symbols;
  std::istringstream lines(listing.output);
  // Relies on three fields per line. A name listed twice keeps its last value.
  std::string value, type, name;
  while (lines >> value >> type >> name) symbols[name] = static_cast<uint32_t>(std::stoull(value, nullptr, 16));
  return symbols;
}

// One image as tavrine-image writes it (loader.elf, loader.bin, loader.debug.elf in a folder): its
// symbols, its code and payload where they are linked, and where the boot firmware loads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "bench/symbols.h"

namespace tavrine::bench {

struct LoaderImage {
  std::filesystem::path dir;
  std::vector<Symbol> symbols;  // of loader.debug.elf, at the link base
  std::vector<uint8_t> bytes;   // loader.bin, from the link base on
  uint32_t load_address = 0;    // loader.elf's entry: where startup runs

  std::filesystem::path delivered_elf() const { return dir / "loader.elf"; }
  std::filesystem::path debug_elf() const { return dir / "loader.debug.elf"; }

  // The instruction word at a link address inside the image.
  std::optional<uint32_t> word_at(uint32_t address) const;
  // The payload stream (payload_start to payload_end): header and LZMA data.
  std::vector<uint8_t> stream() const;
};

// Throws BenchError naming the file that is missing or malformed.
LoaderImage read_loader_image(const std::filesystem::path& nm, const std::filesystem::path& dir);

std::vector<uint8_t> read_file(const std::filesystem::path& file);
// Writes `bytes` to `file` through a temporary beside it, so that no half-written file stays.
void write_file(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

}  // namespace tavrine::bench

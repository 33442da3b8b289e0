// One loader image as tavrine-image writes it into a folder: loader.elf (the delivered file),
// loader.bin (the raw image) and loader.debug.elf (the image at the link base, with symbols),
// and the facts of its layout as the link fixed them, read from loader.debug.elf's symbols.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "host/symbols.h"

namespace tavrine::host {

inline constexpr std::string_view delivered_elf_name = "loader.elf";
inline constexpr std::string_view raw_image_name = "loader.bin";
inline constexpr std::string_view debug_elf_name = "loader.debug.elf";

// Invariant once read: link base <= payload_start <= payload_end <= extent_end,
// variable_area = extent_end < variable_area_end < stack_top (the workspace's first byte).
struct LoaderImage {
  std::filesystem::path dir;
  SymbolTable symbols;  // of loader.debug.elf

  std::filesystem::path delivered_elf() const { return dir / delivered_elf_name; }
  std::filesystem::path raw_image() const { return dir / raw_image_name; }
  std::filesystem::path debug_elf() const { return dir / debug_elf_name; }

  uint32_t symbol(std::string_view name) const { return symbols.address(name); }
  uint32_t payload_start() const { return symbol("payload_start"); }
  uint32_t payload_end() const { return symbol("payload_end"); }  // the image end
  uint32_t extent_end() const { return symbol("extent_end"); }
  uint32_t variable_area() const { return symbol("variable_area"); }
  uint32_t variable_area_end() const { return symbol("variable_area_end"); }
  uint32_t stack_top() const { return symbol("stack_top"); }
  uint32_t workspace() const { return stack_top(); }
  uint32_t image_size() const;
  uint32_t payload_size() const { return payload_end() - payload_start(); }

  // loader.bin's bytes, and the payload stream within them.
  std::vector<uint8_t> read_raw_image() const;
  std::vector<uint8_t> read_payload_stream() const;
  // loader.elf's entry: where the boot firmware starts it.
  uint32_t load_address() const;
};

// Throws host::FileError naming the file that is missing or whose facts do not hold together.
LoaderImage read_loader_image(const std::filesystem::path& dir);

}  // namespace tavrine::host

// The delivered file: the raw image wrapped as an ELF32 little-endian MIPS executable for boot
// firmware that loads ELF files. One loadable segment holds the image at the kernel load address
// and is the entry; a small symbol table names the entry and the image's bounds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavrine::image {

// The whole file, byte for byte. The image must be smaller than 4 GiB minus the wrapper's
// own few hundred bytes (the tool's layout checks keep it far below).
std::vector<std::uint8_t> delivered_elf(std::span<const std::uint8_t> raw_image);

}  // namespace tavrine::image

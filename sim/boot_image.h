// What the boot firmware places in RAM and where it jumps: read from an ELF executable (every
// loadable segment's file bytes at its address) or from a flat file (at a given address, entered
// at its first byte). Reading checks everything up front, so a refused file never starts a run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrine::sim {

class GuestRam;

struct LoadSegment {
  uint32_t address = 0;  // kseg0 or kseg1
  std::vector<uint8_t> bytes;
};

struct BootImage {
  std::string source;  // the file it came from, for messages
  std::vector<LoadSegment> segments;
  uint32_t entry = 0;
};

// An ELF32 little-endian MIPS executable whose segments all lie in the first `ram_size` bytes
// of physical memory. Throws host::FileError (a sim::Error) naming the file and the problem.
BootImage read_elf_image(const std::filesystem::path& file, uint32_t ram_size);

// A flat file loaded at `load_address` (kseg0 or kseg1, word-aligned) and entered there.
BootImage read_raw_image(const std::filesystem::path& file, uint32_t load_address, uint32_t ram_size);

// Copies the segments into RAM; read_*_image has checked that they fit.
void place_image(const BootImage& image, GuestRam& ram);

}  // namespace tavrine::sim

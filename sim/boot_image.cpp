/*
 * Turns an ELF or flat file into load segments and an entry address, then copies those segments
 * into guest RAM. The readers throw on the first problem they meet, and the ranges they accept
 * have passed check_in_ram() for the given RAM size. place_image() only copies, so the image must
 * have been read with a RAM size no larger than that of the RAM it is placed in.
 */
#include "sim/boot_image.h"

#include <cstring>

#include "host/elf32_file.h"
#include "host/error.h"
#include "host/hex.h"
#include "host/input_file.h"
#include "sim/guest_ram.h"
#include "sim/kseg.h"

namespace tavrine::sim {
namespace {

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& problem) {
  throw host::FileError(file, problem);
}

// Refuses a range that is not wholly in kseg0 or kseg1 or not wholly RAM.
void check_in_ram(const std::filesystem::path& file, const std::string& what, uint32_t address,
                  uint64_t length, uint32_t ram_size) {
  // An empty range is looked up as one byte long, so its address must itself lie in a window; with
  // length 0 the address just past a window's end would be accepted.
  auto physical = kseg_physical(address, length == 0 ? 1 : length);
  if (!physical) {
    refuse(file, what + " at " + host::hex(address, 8) + " (" + host::hex(length, 8) +
                     " bytes) is not within kseg0 or kseg1, where the boot firmware loads");
  }
  // The 64-bit sum cannot wrap. A range may end exactly where RAM ends: with 0x1000000 bytes of
  // RAM, 0x10 bytes at physical 0xFFFFF0 pass and 0x11 are refused.
  if (uint64_t{*physical} + length > ram_size) {
    refuse(file, what + " at " + host::hex(address, 8) + " (" + host::hex(length, 8) +
                     " bytes) lies outside RAM (" + std::to_string(ram_size >> 20) + " MiB from physical 0)");
  }
}

}  // namespace

BootImage read_elf_image(const std::filesystem::path& file, uint32_t ram_size) {
  // Nothing larger than the board's RAM can be loaded into it.
  const host::Elf32Limits limits{.max_file_bytes = ram_size,
                                 .max_segment_bytes = ram_size,
                                 .max_loaded_bytes = ram_size,
                                 .max_segment_what = "the board's RAM"};
  const host::Elf32File elf = host::Elf32File::read(file, limits);
  const uint32_t entry = elf.header().e_entry;

  BootImage image{file.string(), {}, entry};
  for (const size_t index : elf.loadable_segments()) {
    const Elf32_Phdr& segment = elf.program_headers()[index];
    // The size in memory is checked, not the size in the file, so a tail without file bytes must
    // fit too.
    check_in_ram(file, "segment " + std::to_string(index), segment.p_vaddr, segment.p_memsz, ram_size);
    const std::span<const uint8_t> bytes = elf.file_bytes(segment);
    image.segments.push_back({segment.p_vaddr, {bytes.begin(), bytes.end()}});
  }
  if (image.segments.empty()) refuse(file, "no loadable segment");
  if (entry % 4 != 0) refuse(file, "the entry point " + host::hex(entry, 8) + " is not word-aligned");
  check_in_ram(file, "the entry point", entry, 4, ram_size);
  return image;
}

BootImage read_raw_image(const std::filesystem::path& file, uint32_t load_address, uint32_t ram_size) {
  const host::InputFile input(file);
  if (input.size() == 0) refuse(file, "the file is empty: nothing to load");
  if (load_address % 4 != 0) {
    refuse(file, "the load address " + host::hex(load_address, 8) + " is not word-aligned");
  }
  check_in_ram(file, "the image", load_address, input.size(), ram_size);
  return BootImage{file.string(), {LoadSegment{load_address, input.read_all()}}, load_address};
}

void place_image(const BootImage& image, GuestRam& ram) {
  for (const LoadSegment& segment : image.segments) {
    // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
    if (!segment.bytes.empty()) {
      std::memcpy(ram.at(segment.address, segment.bytes.size()), segment.bytes.data(), segment.bytes.size());
    }
  }
}

}  // namespace tavrine::sim

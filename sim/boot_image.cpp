#include "sim/boot_image.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "sim/guest_ram.h"
#include "sim/hex.h"
#include "sim/kseg.h"
#include "sim/sim_error.h"

namespace tavrine::sim {
namespace {

// The parts of the ELF32 format that the boot firmware reads.
constexpr uint8_t elf_magic[4] = {0x7F, 'E', 'L', 'F'};
constexpr uint8_t elf_class_32 = 1;
constexpr uint8_t elf_data_little_endian = 1;
constexpr uint16_t elf_type_executable = 2;
constexpr uint16_t elf_machine_mips = 8;
constexpr uint32_t elf_header_size = 52;
constexpr uint32_t program_header_size = 32;
constexpr uint32_t segment_load = 1;

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& problem) {
  throw Error(file.string() + ": " + problem);
}

std::vector<uint8_t> read_file(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (std::filesystem::is_directory(status)) refuse(file, "is a directory, not a file");
  // A FIFO or a device would be waited on or read without end.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    refuse(file, "is not a regular file");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) refuse(file, std::string("cannot open: ") + std::strerror(errno));
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) refuse(file, std::string("cannot read: ") + std::strerror(errno));
  return bytes;
}

uint16_t half_at(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t word_at(const std::vector<uint8_t>& bytes, size_t offset) {
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
         uint32_t{bytes[offset + 3]} << 24;
}

// Refuses a range that is not wholly in kseg0 or kseg1 or not wholly RAM.
void check_in_ram(const std::filesystem::path& file, const std::string& what, uint32_t address,
                  uint64_t length, uint32_t ram_size) {
  auto physical = kseg_physical(address, length == 0 ? 1 : length);
  if (!physical) {
    refuse(file, what + " at " + hex32(address) + " (" + hex32(length) +
                     " bytes) is not within kseg0 or kseg1, where the boot firmware loads");
  }
  if (uint64_t{*physical} + length > ram_size) {
    refuse(file, what + " at " + hex32(address) + " (" + hex32(length) + " bytes) lies outside RAM (" +
                     std::to_string(ram_size >> 20) + " MiB from physical 0)");
  }
}

}  // namespace

BootImage read_elf_image(const std::filesystem::path& file, uint32_t ram_size) {
  const std::vector<uint8_t> bytes = read_file(file);
  const uint64_t file_size = bytes.size();
  if (bytes.empty()) refuse(file, "the file is empty, not an ELF executable");
  if (bytes.size() < sizeof elf_magic || std::memcmp(bytes.data(), elf_magic, sizeof elf_magic) != 0) {
    refuse(file, "not an ELF file (no ELF magic at its start)");
  }
  if (bytes.size() < elf_header_size) {
    refuse(file, "truncated: the ELF header needs 52 bytes, the file has " + std::to_string(file_size));
  }
  if (bytes[4] != elf_class_32) {
    refuse(file, "not a 32-bit ELF file (class " + std::to_string(bytes[4]) + ")");
  }
  if (bytes[5] != elf_data_little_endian) {
    refuse(file, "not little-endian (ELF data encoding " + std::to_string(bytes[5]) + ")");
  }
  if (half_at(bytes, 0x12) != elf_machine_mips) {
    refuse(file, "not a MIPS file (ELF machine " + std::to_string(half_at(bytes, 0x12)) + ")");
  }
  if (half_at(bytes, 0x10) != elf_type_executable) {
    refuse(file, "not an executable (ELF type " + std::to_string(half_at(bytes, 0x10)) + ")");
  }

  const uint32_t entry = word_at(bytes, 0x18);
  const uint32_t table_offset = word_at(bytes, 0x1C);
  const uint16_t entry_size = half_at(bytes, 0x2A);
  const uint16_t entry_count = half_at(bytes, 0x2C);
  if (entry_count == 0) refuse(file, "no program headers, so no loadable segment");
  if (entry_size != program_header_size) {
    refuse(file, "program header entries of " + std::to_string(entry_size) + " bytes, not 32");
  }
  if (uint64_t{table_offset} + uint64_t{entry_count} * program_header_size > file_size) {
    refuse(file, "the program header table (offset " + hex32(table_offset) + ", " +
                     std::to_string(entry_count) + " entries) lies outside the file (" +
                     std::to_string(file_size) + " bytes)");
  }

  BootImage image{file.string(), {}, entry};
  for (uint32_t index = 0; index < entry_count; ++index) {
    const size_t header = table_offset + index * program_header_size;
    if (word_at(bytes, header) != segment_load) continue;
    const uint32_t offset = word_at(bytes, header + 4);
    const uint32_t address = word_at(bytes, header + 8);
    const uint32_t file_bytes = word_at(bytes, header + 16);
    const uint32_t memory_bytes = word_at(bytes, header + 20);
    const std::string segment = "segment " + std::to_string(index);
    if (file_bytes > memory_bytes) {
      refuse(file, segment + " has more file bytes (" + hex32(file_bytes) + ") than memory bytes (" +
                       hex32(memory_bytes) + ")");
    }
    if (memory_bytes > ram_size) {
      refuse(file,
             segment + " has an absurd size of " + hex32(memory_bytes) + " bytes, more than the board's RAM");
    }
    if (uint64_t{offset} + file_bytes > file_size) {
      refuse(file, "truncated: " + segment + " needs file bytes " + hex32(offset) + " to " +
                       hex32(uint64_t{offset} + file_bytes) + ", the file has " + std::to_string(file_size));
    }
    check_in_ram(file, segment, address, memory_bytes, ram_size);
    image.segments.push_back({address, {bytes.begin() + offset, bytes.begin() + offset + file_bytes}});
  }
  if (image.segments.empty()) refuse(file, "no loadable segment");
  if (entry % 4 != 0) refuse(file, "the entry point " + hex32(entry) + " is not word-aligned");
  check_in_ram(file, "the entry point", entry, 4, ram_size);
  return image;
}

BootImage read_raw_image(const std::filesystem::path& file, uint32_t load_address, uint32_t ram_size) {
  std::vector<uint8_t> bytes = read_file(file);
  if (bytes.empty()) refuse(file, "the file is empty: nothing to load");
  if (load_address % 4 != 0) refuse(file, "the load address " + hex32(load_address) + " is not word-aligned");
  check_in_ram(file, "the image", load_address, bytes.size(), ram_size);
  return BootImage{file.string(), {LoadSegment{load_address, std::move(bytes)}}, load_address};
}

void place_image(const BootImage& image, GuestRam& ram) {
  for (const LoadSegment& segment : image.segments) {
    if (!segment.bytes.empty()) {
      std::memcpy(ram.at(segment.address, segment.bytes.size()), segment.bytes.data(), segment.bytes.size());
    }
  }
}

}  // namespace tavrine::sim

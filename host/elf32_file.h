// Reading an ELF32 little-endian MIPS executable as boot firmware does: its header, its program
// header table and the file bytes of its loadable segments, every offset and size checked against
// the file before anything is taken from it. What the caller will place in memory is bounded by
// the limits, so that a hostile header cannot make it read or allocate without bound.
#pragma once

#include <elf.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace tavrine::host {

struct Elf32Limits {
  // The file, refused by its size before it is read.
  uint64_t max_file_bytes = std::numeric_limits<uint64_t>::max();
  // Each loadable segment's memory size.
  uint64_t max_segment_bytes = std::numeric_limits<uint64_t>::max();
  // The file bytes of all loadable segments together, which the caller copies out of the file:
  // a table of many entries each naming the whole file would make those copies without bound.
  uint64_t max_loaded_bytes = std::numeric_limits<uint64_t>::max();
  // What these limits are, for the messages: a segment "has an absurd size of 0x... bytes, more
  // than <what>".
  std::string max_segment_what = "4 GiB";
};

// Invariants once read: the header is a 32-bit little-endian MIPS executable's with 32-byte
// program header entries; the table lies within the file; every PT_LOAD entry has
// p_filesz <= p_memsz <= max_segment_bytes and its file bytes within the file; their p_filesz
// add up to at most max_loaded_bytes.
class Elf32File {
 public:
  // Throws host::FileError naming the file and the first problem found.
  static Elf32File read(const std::filesystem::path& file, const Elf32Limits& limits = {});

  const std::filesystem::path& path() const { return path_; }
  const Elf32_Ehdr& header() const { return header_; }
  const std::vector<Elf32_Phdr>& program_headers() const { return program_headers_; }
  uint64_t file_size() const { return bytes_.size(); }

  // The indexes (into program_headers) of the PT_LOAD entries, in table order.
  std::vector<size_t> loadable_segments() const;
  // A PT_LOAD entry's file bytes.
  std::span<const uint8_t> file_bytes(const Elf32_Phdr& segment) const;

 private:
  std::filesystem::path path_;
  std::vector<uint8_t> bytes_;
  Elf32_Ehdr header_{};
  std::vector<Elf32_Phdr> program_headers_;
};

}  // namespace tavrine::host

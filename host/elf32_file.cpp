/*
 * Reads a file whole and hands out its ELF header, program headers and segment bytes once they
 * have passed every check. The checks run in order of dependence: size before reading, magic
 * before header, header before table, and each loadable entry's ranges as the table is walked. The
 * accessors after it check nothing again and rely on those refusals.
 */
#include "host/elf32_file.h"

#include <bit>
#include <cstring>

#include "host/error.h"
#include "host/hex.h"
#include "host/input_file.h"

namespace tavrine::host {
namespace {

// The structs are filled by copying file bytes, so their fields are right only when the host's
// byte order is the file's.
static_assert(std::endian::native == std::endian::little, "ELF32 little-endian fields are read in host byte order");

template <typename Header>
Header header_at(const std::vector<uint8_t>& bytes, uint64_t offset) {
  // Copied rather than cast, as an offset taken from a file need not be aligned. The caller must
  // have shown that the whole struct lies within the bytes.
  Header header;
  std::memcpy(&header, bytes.data() + offset, sizeof header);
  return header;
}

}  // namespace

Elf32File Elf32File::read(const std::filesystem::path& file, const Elf32Limits& limits) {
  // It throws, so the code after each check may rely on what was checked.
  auto refuse = [&](const std::string& problem) { throw FileError(file, problem); };

  InputFile input(file);
  if (input.size() > limits.max_file_bytes)
    refuse("is " + std::to_string(input.size()) + " bytes long, more than the " +
           std::to_string(limits.max_file_bytes) + " an executable for this board can be");
  Elf32File elf;
  elf.path_ = file;
  elf.bytes_ = input.read_all();
  const std::vector<uint8_t>& bytes = elf.bytes_;
  const uint64_t file_size = bytes.size();

  if (bytes.empty()) refuse("the file is empty, not an ELF executable");
  // The length comes first: memcmp would read past the end of a two-byte file.
  if (bytes.size() < SELFMAG || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
    refuse("not an ELF file (no ELF magic at its start)");
  if (bytes.size() < sizeof(Elf32_Ehdr))
    refuse("truncated: the ELF header needs " + std::to_string(sizeof(Elf32_Ehdr)) + " bytes, the file has " +
           std::to_string(file_size));
  const Elf32_Ehdr header = header_at<Elf32_Ehdr>(bytes, 0);
  if (header.e_ident[EI_CLASS] != ELFCLASS32)
    refuse("not a 32-bit ELF file (class " + std::to_string(header.e_ident[EI_CLASS]) + ")");
  if (header.e_ident[EI_DATA] != ELFDATA2LSB)
    refuse("not little-endian (ELF data encoding " + std::to_string(header.e_ident[EI_DATA]) + ")");
  if (header.e_machine != EM_MIPS) refuse("not a MIPS file (ELF machine " + std::to_string(header.e_machine) + ")");
  if (header.e_type != ET_EXEC) refuse("not an executable (ELF type " + std::to_string(header.e_type) + ")");
  if (header.e_phnum == 0) refuse("no program headers, so no loadable segment");
  // The table is walked in steps of this struct's size, so another stride would misplace every
  // entry after the first.
  if (header.e_phentsize != sizeof(Elf32_Phdr))
    refuse("program header entries of " + std::to_string(header.e_phentsize) + " bytes, not " +
           std::to_string(sizeof(Elf32_Phdr)));
  // Summed in 64 bits: offset 0xFFFFFFF0 plus one 32-byte entry is 0x100000010 and is refused,
  // where a 32-bit sum would wrap to 0x10.
  if (uint64_t{header.e_phoff} + uint64_t{header.e_phnum} * sizeof(Elf32_Phdr) > file_size)
    refuse("the program header table (offset " + hex(header.e_phoff, 8) + ", " + std::to_string(header.e_phnum) +
           " entries) lies outside the file (" + std::to_string(file_size) + " bytes)");
  elf.header_ = header;

  uint64_t loaded_bytes = 0;
  for (uint32_t index = 0; index < header.e_phnum; ++index) {
    const auto segment = header_at<Elf32_Phdr>(bytes, header.e_phoff + uint64_t{index} * sizeof(Elf32_Phdr));
    elf.program_headers_.push_back(segment);
    // Other entries stay in the list, so that indexes match the file's table, but their offsets
    // and sizes are unchecked.
    if (segment.p_type != PT_LOAD) continue;
    const std::string name = "segment " + std::to_string(index);
    if (segment.p_filesz > segment.p_memsz)
      refuse(name + " has more file bytes (" + hex(segment.p_filesz, 8) + ") than memory bytes (" +
             hex(segment.p_memsz, 8) + ")");
    if (segment.p_memsz > limits.max_segment_bytes)
      refuse(name + " has an absurd size of " + hex(segment.p_memsz, 8) + " bytes, more than " +
             limits.max_segment_what);
    if (uint64_t{segment.p_offset} + segment.p_filesz > file_size)
      refuse("truncated: " + name + " needs file bytes " + hex(segment.p_offset, 8) + " to " +
             hex(uint64_t{segment.p_offset} + segment.p_filesz, 8) + ", the file has " + std::to_string(file_size));
    // Segments that share file bytes count each time, since each is copied out separately.
    loaded_bytes += segment.p_filesz;
    if (loaded_bytes > limits.max_loaded_bytes)
      refuse("the loadable segments up to " + name + " hold " + hex(loaded_bytes, 8) +
             " file bytes together, more than " + limits.max_segment_what);
  }
  return elf;
}

std::vector<size_t> Elf32File::loadable_segments() const {
  std::vector<size_t> indexes;
  for (size_t i = 0; i < program_headers_.size(); ++i)
    if (program_headers_[i].p_type == PT_LOAD) indexes.push_back(i);
  return indexes;
}

// The range is checked only for this file's own PT_LOAD entries. The result is a view into bytes_,
// not a copy.
std::span<const uint8_t> Elf32File::file_bytes(const Elf32_Phdr& segment) const {
  return std::span(bytes_).subspan(segment.p_offset, segment.p_filesz);
}

}  // namespace tavrine::host

// The ELF32 reader's limits: what a file's headers would make a caller read or copy is refused
// from the headers and the file's size, before anything large is read.
#include "host/elf32_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "host/error.h"
#include "host/hex.h"
#include "host/output_file.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::host {
namespace {

using ::testing::HasSubstr;
using testing::ScratchDir;

// A MIPS executable of `count` loadable segments, each of whose file bytes are the whole file.
std::vector<uint8_t> executable_of_whole_file_segments(uint16_t count) {
  const size_t size = sizeof(Elf32_Ehdr) + count * sizeof(Elf32_Phdr);
  std::vector<uint8_t> bytes(size);
  Elf32_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS32;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_type = ET_EXEC;
  header.e_machine = EM_MIPS;
  header.e_entry = 0x80001000;
  header.e_phoff = sizeof(Elf32_Ehdr);
  header.e_phentsize = sizeof(Elf32_Phdr);
  header.e_phnum = count;
  std::memcpy(bytes.data(), &header, sizeof header);
  for (uint16_t i = 0; i < count; ++i) {
    const Elf32_Phdr segment{.p_type = PT_LOAD,
                             .p_offset = 0,
                             .p_vaddr = 0x80001000,
                             .p_filesz = static_cast<Elf32_Word>(size),
                             .p_memsz = static_cast<Elf32_Word>(size)};
    std::memcpy(bytes.data() + sizeof header + i * sizeof segment, &segment, sizeof segment);
  }
  return bytes;
}

TEST(Elf32File, RefusesSegmentsWhoseFileBytesTogetherPassTheLimit) {
  ScratchDir dir;
  const auto file = dir / "many.elf";
  const std::vector<uint8_t> bytes = executable_of_whole_file_segments(4);
  write_file_atomically(file, bytes);
  const Elf32Limits limits{.max_loaded_bytes = 3 * bytes.size(), .max_segment_what = "the board's RAM"};
  try {
    Elf32File::read(file, limits);
    FAIL() << "accepted";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()), file.string() + ": the loadable segments up to segment 3 hold " +
                                             hex(4 * bytes.size(), 8) +
                                             " file bytes together, more than the board's RAM");
  }
  const Elf32File fits = Elf32File::read(file, {.max_loaded_bytes = 4 * bytes.size()});
  EXPECT_EQ(fits.loadable_segments().size(), 4u);
}

// A sparse file: reading it whole would take its size in memory.
TEST(Elf32File, RefusesAFileLargerThanTheLimitUnread) {
  ScratchDir dir;
  const auto file = dir / "sparse.elf";
  write_file_atomically(file, executable_of_whole_file_segments(1));
  constexpr uint64_t eight_gib = uint64_t{8} << 30;
  std::filesystem::resize_file(file, eight_gib);
  try {
    Elf32File::read(file, {.max_file_bytes = 256 << 20});
    FAIL() << "accepted";
  } catch (const FileError& error) {
    EXPECT_THAT(error.what(),
                HasSubstr(file.string() + ": is 8589934592 bytes long, more than the 268435456"));
  }
}

}  // namespace
}  // namespace tavrine::host

// The built sample kernel: its flat binary carries the right checksum in its last word, and the
// linked ELF holds that same binary as one segment entered at its first byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/elf32_file.h"
#include "host/input_file.h"
#include "platform/memory_map.h"
#include "samples/crc32.h"
#include "samples/sample_image.h"

namespace tavrine::sample {
namespace {

struct Crc32Case {
  const char* text;
  std::uint32_t crc;
};

// Published CRC-32 check values, so that the sealing tool and the kernel share a known checksum
// and not merely the same code.
TEST(Crc32, MatchesTheStandardCheckValues) {
  // The empty text covers the edge case: with no bytes the initial all ones are only inverted,
  // which gives 0.
  const Crc32Case cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& [text, crc] : cases) {
    EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)), crc)
        << '"' << text << '"';
  }
}

// Copying with memcpy lets `offset` be unaligned. The bytes are taken in host order, so the host
// must be little-endian, and the caller must ensure that 4 bytes exist at `offset`.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

TEST(BuiltSampleKernel, StoresTheChecksumOfEveryEarlierByteInItsLastWord) {
  const std::vector<std::uint8_t> image = host::read_file(SAMPLE_KERNEL_BIN);
  ASSERT_EQ(image.size() % 4, 0u);
  ASSERT_GT(image.size(), std::size_t{SAMPLE_PADDING_SIZE} + SAMPLE_CHECKSUM_SIZE)
      << "the filler is missing from the image";
  const std::uint32_t stored = le32(image, image.size() - SAMPLE_CHECKSUM_SIZE);
  EXPECT_NE(stored, std::uint32_t{SAMPLE_CHECKSUM_PLACEHOLDER}) << "the image was not sealed";
  EXPECT_EQ(stored, crc32(image.data(), image.size() - SAMPLE_CHECKSUM_SIZE));
}

TEST(BuiltSampleKernel, ElfHoldsTheSealedBinaryAsOneSegmentEnteredAtItsFirstByte) {
  const std::vector<std::uint8_t> image = host::read_file(SAMPLE_KERNEL_BIN);
  // The reader refuses what is not a 32-bit little-endian MIPS executable, or a segment whose
  // file bytes lie outside the file.
  const host::Elf32File elf = host::Elf32File::read(SAMPLE_KERNEL_ELF);
  EXPECT_EQ(elf.header().e_entry, std::uint32_t{TAVRINE_KERNEL_LOAD_ADDRESS}) << "e_entry";

  const std::vector<std::size_t> loads = elf.loadable_segments();
  EXPECT_EQ(loads.size(), 1u);
  for (std::size_t index : loads) {
    const Elf32_Phdr& segment = elf.program_headers()[index];
    EXPECT_EQ(segment.p_vaddr, std::uint32_t{TAVRINE_KERNEL_LOAD_ADDRESS}) << "p_vaddr";
    EXPECT_EQ(segment.p_filesz, image.size()) << "p_filesz";
    EXPECT_EQ(segment.p_memsz, segment.p_filesz) << "p_memsz: the image must need no clearing";
    const auto bytes = elf.file_bytes(segment);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin(), bytes.end()))
        << "the ELF's segment differs from the sealed binary";
  }
}

}  // namespace
}  // namespace tavrine::sample

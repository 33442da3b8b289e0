// The built sample kernel: its flat binary carries the right checksum in its last word, and the
// linked ELF holds that same binary as one segment entered at its first byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

std::uint16_t le16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint16_t value;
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
  const std::vector<std::uint8_t> elf = host::read_file(SAMPLE_KERNEL_ELF);
  ASSERT_GE(elf.size(), 52u);
  ASSERT_EQ(std::memcmp(elf.data(),
                        "\x7f"
                        "ELF\x01\x01",
                        6),
            0)
      << "not a 32-bit little-endian ELF";
  EXPECT_EQ(le16(elf, 0x12), 8) << "e_machine is not MIPS";
  EXPECT_EQ(le32(elf, 0x18), std::uint32_t{TAVRINE_KERNEL_LOAD_ADDRESS}) << "e_entry";

  const std::uint32_t phoff = le32(elf, 0x1C);
  const std::uint16_t phentsize = le16(elf, 0x2A);
  const std::uint16_t phnum = le16(elf, 0x2C);
  ASSERT_LE(phoff + std::size_t{phentsize} * phnum, elf.size());
  int loads = 0;
  for (std::uint16_t i = 0; i < phnum; ++i) {
    const std::size_t header = phoff + std::size_t{phentsize} * i;
    constexpr std::uint32_t pt_load = 1;
    if (le32(elf, header) != pt_load) continue;
    ++loads;
    const std::uint32_t offset = le32(elf, header + 0x04);
    EXPECT_EQ(le32(elf, header + 0x08), std::uint32_t{TAVRINE_KERNEL_LOAD_ADDRESS}) << "p_vaddr";
    const std::uint32_t filesz = le32(elf, header + 0x10);
    EXPECT_EQ(filesz, image.size()) << "p_filesz";
    EXPECT_EQ(le32(elf, header + 0x14), filesz) << "p_memsz: the image must need no clearing";
    ASSERT_LE(std::size_t{offset} + filesz, elf.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), elf.begin() + offset))
        << "the ELF's segment differs from the sealed binary";
  }
  EXPECT_EQ(loads, 1);
}

}  // namespace
}  // namespace tavrine::sample

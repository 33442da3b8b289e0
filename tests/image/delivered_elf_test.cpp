// The delivered file, field by field, for images whose size is and is not a multiple of 4; then
// the same files read back by the cross readelf.
#include "tools/delivered_elf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "host/cross_tools.h"
#include "host/hex.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "platform/memory_map.h"
#include "tests/image/test_support.h"

namespace tavrine::image {
namespace {

using host::hex_digits;
using testing::Bytes;
using testing::read_u16;
using testing::read_u32;

// Checks the bytes that delivered_elf writes around a raw image. The fixture builds a file for
// each test from an image of the parameter's size, and FileLayout works out from that size alone
// where the parts behind the image begin. The byte tests hold the file against those offsets and
// against literal ELF32 values, so the expected side is not taken from the writer. The readelf
// tests derive from the same fixture, save the same bytes to disk and search the report the
// program prints.
constexpr std::uint32_t load_address = TAVRINE_KERNEL_LOAD_ADDRESS;

// Rounds up to a multiple of 4 and leaves a multiple unchanged: 65 becomes 68, 64 stays 64.
std::uint32_t align4(std::uint32_t value) { return (value + 3) & ~3u; }

// Where each part lies for an image of the given size.
struct FileLayout {
  // The image starts at 0x1000. Behind it come 6 symbols of 16 bytes (96), name tables of 81 and
  // 33 bytes, and 5 section headers of 40 bytes (200). A 65-byte image ends at 0x1041, which gives
  // symtab 0x1044, strtab 0x10A4, shstrtab 0x10F5, section_headers 0x1118 and file_size 0x11E0.
  explicit FileLayout(std::uint32_t image_size)
      : image_size(image_size),
        symtab(align4(0x1000 + image_size)),
        strtab(symtab + 96),
        shstrtab(strtab + 81),
        section_headers(align4(shstrtab + 33)),
        file_size(section_headers + 200) {}
  // Members are initialised in the order declared here, and the offsets build on earlier ones, so
  // moving one ahead of its source would read an unset value.
  std::uint32_t image_size, symtab, strtab, shstrtab, section_headers, file_size;
};

// The ten words of an ELF32 section header in file order. The expected rows in SectionHeaders fill
// them by position, so the order must stay.
struct SectionFields {
  std::uint32_t name, type, flags, address, offset, size, link, info, alignment, entry_size;
  bool operator==(const SectionFields&) const = default;
};

SectionFields section_at(const Bytes& file, std::uint32_t offset) {
  SectionFields s;
  // The pointers follow file order, so the word at offset + 4 * i lands in the matching field.
  std::uint32_t* fields[] = {&s.name, &s.type, &s.flags, &s.address,   &s.offset,
                             &s.size, &s.link, &s.info,  &s.alignment, &s.entry_size};
  for (int i = 0; i < 10; ++i) *fields[i] = read_u32(file, offset + 4 * i);
  return s;
}

// Reads up to the first zero byte, so the offset must point into a table of terminated names.
std::string string_at(const Bytes& file, std::uint32_t offset) {
  return std::string(reinterpret_cast<const char*>(file.data() + offset));
}

class DeliveredElfTest : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  void SetUp() override {
    image = testing::random_bytes(GetParam(), GetParam());
    file = delivered_elf(image);
  }
  Bytes image;
  Bytes file;
};

// 0x4E5604 is the size of the shipped MT7621 image, whose file offsets are known; the small sizes
// cover every remainder modulo 4.
INSTANTIATE_TEST_SUITE_P(ImageSizes, DeliveredElfTest,
                         ::testing::Values(0x4E5604, 64, 65, 66, 67, 0x1001),
                         [](const auto& info) { return "size_" + std::to_string(info.param); });

// This size is a multiple of 4, so the symbols follow the image directly. The names end at
// 0x4E66B5 + 33 = 0x4E66D6, which rounds up to 0x4E66D8 for the section headers.
TEST(DeliveredElfLayout, ShippedImageSizeGivesItsKnownOffsets) {
  FileLayout layout(0x4E5604);
  EXPECT_EQ(layout.symtab, 0x4E6604u);
  EXPECT_EQ(layout.strtab, 0x4E6664u);
  EXPECT_EQ(layout.shstrtab, 0x4E66B5u);
  EXPECT_EQ(layout.section_headers, 0x4E66D8u);
  EXPECT_EQ(layout.file_size, 0x4E67A0u);
  EXPECT_EQ(delivered_elf(Bytes(0x4E5604)).size(), 0x4E67A0u);
}

TEST_P(DeliveredElfTest, ElfHeader) {
  FileLayout layout(GetParam());
  ASSERT_EQ(file.size(), layout.file_size);
  // After the magic come 32-bit class, little-endian data and format version 1; the rest is zero.
  const Bytes identification = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 16), identification);
  EXPECT_EQ(read_u16(file, 0x10), 2);  // executable
  EXPECT_EQ(read_u16(file, 0x12), 8);  // MIPS
  EXPECT_EQ(read_u32(file, 0x14), 1u);
  EXPECT_EQ(read_u32(file, 0x18), load_address);
  // The program header follows the 52-byte ELF header directly, at 0x34.
  EXPECT_EQ(read_u32(file, 0x1C), 0x34u);
  EXPECT_EQ(read_u32(file, 0x20), layout.section_headers);
  EXPECT_EQ(read_u32(file, 0x24), 0u);
  EXPECT_EQ(read_u16(file, 0x28), 52);
  EXPECT_EQ(read_u16(file, 0x2A), 32);
  EXPECT_EQ(read_u16(file, 0x2C), 1);
  EXPECT_EQ(read_u16(file, 0x2E), 40);
  EXPECT_EQ(read_u16(file, 0x30), 5);
  // Index of the section that holds the section names, .shstrtab.
  EXPECT_EQ(read_u16(file, 0x32), 4);
}

TEST_P(DeliveredElfTest, ProgramHeader) {
  EXPECT_EQ(read_u32(file, 0x34), 1u);  // loadable
  EXPECT_EQ(read_u32(file, 0x38), 0x1000u);
  EXPECT_EQ(read_u32(file, 0x3C), load_address);
  EXPECT_EQ(read_u32(file, 0x40), load_address);
  EXPECT_EQ(read_u32(file, 0x44), GetParam());
  // Memory size equals file size, so the segment asks the loader for no extra zeroed memory.
  EXPECT_EQ(read_u32(file, 0x48), GetParam());
  EXPECT_EQ(read_u32(file, 0x4C), 5u);  // readable, executable
  // With this alignment, file offset and address must agree modulo 0x1000; both are multiples of
  // it.
  EXPECT_EQ(read_u32(file, 0x50), 0x1000u);
}

TEST_P(DeliveredElfTest, ImageAndZeroFillLieWhereTheyShould) {
  FileLayout layout(GetParam());
  // The headers end at 52 + 32 = 84 = 0x54, and the fill runs from there to the image.
  EXPECT_EQ(std::count(file.begin() + 0x54, file.begin() + 0x1000, 0), 0x1000 - 0x54);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin() + 0x1000));
  // A 65-byte image leaves three zero bytes here, a 64-byte one none; the empty range then counts
  // 0.
  EXPECT_EQ(std::count(file.begin() + 0x1000 + GetParam(), file.begin() + layout.symtab, 0),
            layout.symtab - 0x1000 - GetParam());
  // Symbols and names take 210 bytes from an aligned start, so two bytes of fill remain at each
  // size.
  EXPECT_EQ(
      std::count(file.begin() + layout.shstrtab + 33, file.begin() + layout.section_headers, 0),
      layout.section_headers - layout.shstrtab - 33);
}

TEST_P(DeliveredElfTest, SectionHeaders) {
  FileLayout layout(GetParam());
  // The first number in a row is the name's offset in .shstrtab: .symtab at 1, .strtab at 9,
  // .shstrtab at 17, .text at 27. The symbol table links to section 3 for its names, and its info
  // of 2 is the index of the first global symbol.
  const SectionFields expected[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {27, 1, 6, load_address, 0x1000, GetParam(), 0, 0, 1, 0},
      {1, 2, 0, 0, layout.symtab, 0x60, 3, 2, 4, 16},
      {9, 3, 0, 0, layout.strtab, 0x51, 0, 0, 1, 0},
      {17, 3, 0, 0, layout.shstrtab, 0x21, 0, 0, 1, 0},
  };
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(section_at(file, layout.section_headers + 40 * i), expected[i]) << "section " << i;
}

TEST_P(DeliveredElfTest, StringTables) {
  FileLayout layout(GetParam());
  // The explicit length keeps the embedded zero bytes; without it the string would end at the
  // first one and be empty.
  const std::string shstrtab("\0.symtab\0.strtab\0.shstrtab\0.text\0", 33);
  const std::string strtab(
      "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0", 81);
  EXPECT_EQ(std::string(file.begin() + layout.shstrtab, file.begin() + layout.shstrtab + 33),
            shstrtab);
  EXPECT_EQ(std::string(file.begin() + layout.strtab, file.begin() + layout.strtab + 81), strtab);
}

TEST_P(DeliveredElfTest, Symbols) {
  FileLayout layout(GetParam());
  struct Symbol {
    std::string name;
    std::uint32_t value;
    std::uint8_t info;
    std::uint16_t section;
  };
  // Info 0x03 is a local section symbol and 0x10 a global one without a type. Section 0xFFF1 marks
  // an absolute value, as the size symbol holds a length rather than an address.
  const Symbol expected[] = {
      {"", 0, 0x00, 0},
      {"", load_address, 0x03, 1},
      {"startup", load_address, 0x10, 1},
      {"_binary_loader_bin_size", GetParam(), 0x10, 0xFFF1},
      {"_binary_loader_bin_start", load_address, 0x10, 1},
      {"_binary_loader_bin_end", load_address + GetParam(), 0x10, 1},
  };
  for (int i = 0; i < 6; ++i) {
    std::uint32_t at = layout.symtab + 16 * i;
    SCOPED_TRACE("symbol " + std::to_string(i));
    // The name is followed through its offset into .strtab; offset 0 reaches the leading zero byte
    // and gives the empty name.
    EXPECT_EQ(string_at(file, layout.strtab + read_u32(file, at)), expected[i].name);
    EXPECT_EQ(read_u32(file, at + 4), expected[i].value);
    EXPECT_EQ(read_u32(file, at + 8), 0u);  // size
    EXPECT_EQ(file[at + 12], expected[i].info);
    EXPECT_EQ(file[at + 13], 0);  // other
    EXPECT_EQ(read_u16(file, at + 14), expected[i].section);
  }
}

// readelf as an independent reader: it must find nothing to warn about and read the same
// fields.
class DeliveredElfReadelfTest : public DeliveredElfTest {
 protected:
  std::string readelf() {
    host::write_file_atomically(scratch / "loader.elf", file);
    const host::ProgramResult result =
        host::run_program({.program = host::cross_readelf,
                           .arguments = {"-h", "-l", "-S", "-s", "-W", "loader.elf"},
                           .directory = scratch.path(),
                           .output = host::ProgramRequest::Output::merged});
    EXPECT_TRUE(result.succeeded()) << result.output;
    return result.output;
  }
  testing::ScratchDir scratch;
};

// A derived fixture needs its own instantiation. 67 covers an image that needs a fill byte before
// the symbols.
INSTANTIATE_TEST_SUITE_P(ImageSizes, DeliveredElfReadelfTest, ::testing::Values(0x4E5604, 67),
                         [](const auto& info) { return "size_" + std::to_string(info.param); });

TEST_P(DeliveredElfReadelfTest, ReadsTheKeyFields) {
  const std::string output = readelf();
  const std::string size = hex_digits(GetParam(), 6);
  const std::string end = hex_digits(load_address + GetParam(), 8);
  FileLayout layout(GetParam());
  // Raw strings pass the backslashes on to the regex. 0x0* accepts whatever zero padding readelf
  // prints, and a closing \n or space keeps a longer name or number from matching.
  const std::string expected[] = {
      R"(Class:\s+ELF32)",
      R"(Data:\s+2's complement, little endian)",
      R"(Type:\s+EXEC)",
      R"(Machine:\s+MIPS R3000)",
      R"(Entry point address:\s+0x80001000)",
      R"(Start of section headers:\s+)" + std::to_string(layout.section_headers) + " ",
      R"(Number of program headers:\s+1)",
      R"(Number of section headers:\s+5)",
      R"(Section header string table index:\s+4)",
      R"(LOAD\s+0x001000 0x80001000 0x80001000 0x0*)" + hex_digits(GetParam(), 1) + " 0x0*" +
          hex_digits(GetParam(), 1) + R"( R E 0x1000)",
      R"(\[ 1\] \.text\s+PROGBITS\s+80001000 001000 )" + size + R"( 00\s+AX\s+0\s+0\s+1)",
      R"(\[ 2\] \.symtab\s+SYMTAB\s+00000000 )" + hex_digits(layout.symtab, 6) +
          R"( 000060 10\s+3\s+2\s+4)",
      R"(\[ 3\] \.strtab\s+STRTAB\s+00000000 )" + hex_digits(layout.strtab, 6) + " 000051 00",
      R"(\[ 4\] \.shstrtab\s+STRTAB\s+00000000 )" + hex_digits(layout.shstrtab, 6) + " 000021 00",
      R"(Symbol table '\.symtab' contains 6 entries)",
      R"(1: 80001000\s+0 SECTION LOCAL\s+DEFAULT\s+1)",
      R"(2: 80001000\s+0 NOTYPE\s+GLOBAL DEFAULT\s+1 startup\n)",
      "3: " + hex_digits(GetParam(), 8) +
          R"(\s+0 NOTYPE\s+GLOBAL DEFAULT\s+ABS _binary_loader_bin_size\n)",
      R"(4: 80001000\s+0 NOTYPE\s+GLOBAL DEFAULT\s+1 _binary_loader_bin_start\n)",
      "5: " + end + R"(\s+0 NOTYPE\s+GLOBAL DEFAULT\s+1 _binary_loader_bin_end\n)",
  };
  for (const auto& pattern : expected)
    EXPECT_TRUE(std::regex_search(output, std::regex(pattern))) << "missing: " << pattern;
  // Matches both "Warning" and "warning".
  EXPECT_EQ(output.find("arning"), std::string::npos) << output;
}

}  // namespace
}  // namespace tavrine::image

/*
 * Builds a complete ELF32 file in memory around a raw image. All offsets are computed first, since
 * the ELF header at the front must already hold the position of the section table at the end. The
 * parts are then appended strictly in file order: headers, padding, image, symbol table, two
 * string tables, section headers. Nothing compares the computed offsets with the positions
 * reached, so the arithmetic and the order of the writes must be changed together.
 */
#include "tools/delivered_elf.h"

#include <elf.h>

#include <array>
#include <stdexcept>
#include <string_view>

#include "platform/memory_map.h"

namespace tavrine::image {
namespace {

// The segment starts on its own page of the file, at the same offset within a page as its
// address, so that a loader may map it directly.
constexpr std::uint32_t segment_alignment = 0x1000;
// The two headers take 52 + 32 = 84 bytes, well short of this offset; the gap is filled with
// zeros.
constexpr std::uint32_t segment_offset = 0x1000;
constexpr std::uint32_t table_alignment = 4;
// As segment_offset is a multiple of the alignment, this demands a load address on a page
// boundary.
static_assert(TAVRINE_KERNEL_LOAD_ADDRESS % segment_alignment ==
              segment_offset % segment_alignment);

// The values are indexes into the section table, so their order must match the order of the
// write_section_header calls in delivered_elf. section_count comes last and therefore equals the
// number of headers, the null one included.
enum SectionIndex : std::uint16_t {
  null_section,
  text_section,
  symtab_section,
  strtab_section,
  shstrtab_section,
  section_count,
};
constexpr std::uint32_t first_global_symbol = 2;  // after the null and the section symbol

// A string table: a leading NUL, then each name with its NUL, in the order given.
template <std::size_t N>
struct StringTable {
  // Offset 0 is the leading NUL, which serves as the empty name. For the section names the offsets
  // come out as 1, 9, 17 and 27, in a table of 33 bytes.
  explicit StringTable(const std::array<std::string_view, N>& names) {
    bytes.push_back('\0');
    for (std::size_t i = 0; i < N; ++i) {
      offsets[i] = static_cast<std::uint32_t>(bytes.size());
      bytes.insert(bytes.end(), names[i].begin(), names[i].end());
      bytes.push_back('\0');
    }
  }
  std::vector<std::uint8_t> bytes;
  std::array<std::uint32_t, N> offsets{};
};

// Indexes into section_names.offsets, in the order of the names below and not of the sections in
// the file.
enum SectionName { symtab_name, strtab_name, shstrtab_name, text_name };
const StringTable<4> section_names({".symtab", ".strtab", ".shstrtab", ".text"});

// Indexes into symbol_names.offsets; the order must follow the list of names below.
enum SymbolName { startup_name, size_name, start_name, end_name };
const StringTable<4> symbol_names({"startup", "_binary_loader_bin_size", "_binary_loader_bin_start",
                                   "_binary_loader_bin_end"});

// Appends little-endian fields.
class FileWriter {
 public:
  // Gives write access so that the caller can reserve space up front and move the finished buffer
  // out.
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::uint32_t offset() const { return static_cast<std::uint32_t>(bytes_.size()); }

  void u8(std::uint8_t value) { bytes_.push_back(value); }
  // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12. u32 builds on this,
  // low half first.
  void u16(std::uint16_t value) {
    u8(static_cast<std::uint8_t>(value));
    u8(static_cast<std::uint8_t>(value >> 8));
  }
  void u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value));
    u16(static_cast<std::uint16_t>(value >> 16));
  }
  void append(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  // Would cut the file short if end lay before the current offset, so callers pass only positions
  // at or past it.
  void zero_fill_to(std::uint32_t end) { bytes_.resize(end, 0); }
  // Rounds up with zeros: offset 4106 becomes 4108 for an alignment of 4, and 4108 stays as it is.
  void align(std::uint32_t alignment) {
    zero_fill_to((offset() + alignment - 1) / alignment * alignment);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Members stand in the order of the file's fields. The zero defaults make an empty initializer the
// null section and let the other headers name only what they use.
struct SectionHeader {
  std::uint32_t name = 0, type = SHT_NULL, flags = 0, address = 0, offset = 0, size = 0;
  std::uint32_t link = 0, info = 0, alignment = 0, entry_size = 0;
};

// Writes the 52 bytes field by field instead of copying an Elf32_Ehdr, so the result doesn't
// depend on the host's byte order.
void write_elf_header(FileWriter& file, std::uint32_t section_table_offset) {
  // Elements after those listed are zero, which pads the identification to its 16 bytes.
  const std::array<std::uint8_t, EI_NIDENT> identification = {
      ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2LSB, EV_CURRENT, ELFOSABI_SYSV, 0};
  file.append(identification);
  file.u16(ET_EXEC);
  file.u16(EM_MIPS);
  file.u32(EV_CURRENT);
  file.u32(TAVRINE_KERNEL_LOAD_ADDRESS);  // entry: startup, the image's first byte
  file.u32(sizeof(Elf32_Ehdr));           // the program header follows directly
  file.u32(section_table_offset);
  file.u32(0);  // no flags
  file.u16(sizeof(Elf32_Ehdr));
  file.u16(sizeof(Elf32_Phdr));
  file.u16(1);
  file.u16(sizeof(Elf32_Shdr));
  file.u16(section_count);
  file.u16(shstrtab_section);
}

// Must directly follow the ELF header, which gives its own size as the program header's offset.
void write_program_header(FileWriter& file, std::uint32_t image_size) {
  file.u32(PT_LOAD);
  file.u32(segment_offset);
  file.u32(TAVRINE_KERNEL_LOAD_ADDRESS);  // virtual
  file.u32(TAVRINE_KERNEL_LOAD_ADDRESS);  // physical
  file.u32(image_size);                   // in the file
  file.u32(image_size);                   // in memory: no zero-filled tail
  file.u32(PF_R | PF_X);
  file.u32(segment_alignment);
}

// The fields add up to 4 + 4 + 4 + 1 + 1 + 2 = 16 bytes, the sizeof(Elf32_Sym) that delivered_elf
// counts for each symbol.
void write_symbol(FileWriter& file, std::uint32_t name, std::uint32_t value, std::uint8_t info,
                  std::uint16_t section) {
  file.u32(name);
  file.u32(value);
  file.u32(0);  // size
  file.u8(info);
  file.u8(STV_DEFAULT);
  file.u16(section);
}

// Writes six entries, the number symbol_count stands for in delivered_elf; another symbol means
// changing both, or each later table is misplaced. Local symbols must come before the globals,
// whose first index is first_global_symbol.
void write_symbol_table(FileWriter& file, std::uint32_t image_size) {
  constexpr std::uint32_t image_start = TAVRINE_KERNEL_LOAD_ADDRESS;
  const auto& name = symbol_names.offsets;
  constexpr std::uint8_t global = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);
  write_symbol(file, 0, 0, ELF32_ST_INFO(STB_LOCAL, STT_NOTYPE), SHN_UNDEF);
  write_symbol(file, 0, image_start, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), text_section);
  write_symbol(file, name[startup_name], image_start, global, text_section);
  // The value is a byte count and not an address, hence absolute instead of belonging to .text.
  write_symbol(file, name[size_name], image_size, global, SHN_ABS);
  write_symbol(file, name[start_name], image_start, global, text_section);
  // Points one past the image's last byte, so end minus start equals the size symbol.
  write_symbol(file, name[end_name], image_start + image_size, global, text_section);
}

void write_section_header(FileWriter& file, const SectionHeader& section) {
  for (std::uint32_t field :
       {section.name, section.type, section.flags, section.address, section.offset, section.size,
        section.link, section.info, section.alignment, section.entry_size})
    file.u32(field);
}

}  // namespace

// The size is tested before it is narrowed to 32 bits, so an oversized image throws instead of
// being silently truncated.
std::vector<std::uint8_t> delivered_elf(std::span<const std::uint8_t> raw_image) {
  if (raw_image.size() > TAVRINE_KERNEL_AREA_SIZE)
    throw std::length_error("raw image larger than the kernel area");
  const auto image_size = static_cast<std::uint32_t>(raw_image.size());

  // The file's layout: headers, the segment on its page, then the tables, each 4-aligned where
  // the ELF standard wants it.
  constexpr std::uint32_t symbol_count = 6;
  // For a 10-byte image: the segment ends at 4106, the symbol table starts at 4108 and takes 96
  // bytes, and the symbol names follow at 4204. Their 81 bytes put the section names at 4285,
  // which end at 4318, so the section table starts at 4320.
  const std::uint32_t symtab_offset =
      (segment_offset + image_size + table_alignment - 1) / table_alignment * table_alignment;
  const std::uint32_t symtab_size = symbol_count * sizeof(Elf32_Sym);
  const std::uint32_t strtab_offset = symtab_offset + symtab_size;
  const auto strtab_size = static_cast<std::uint32_t>(symbol_names.bytes.size());
  const std::uint32_t shstrtab_offset = strtab_offset + strtab_size;
  const auto shstrtab_size = static_cast<std::uint32_t>(section_names.bytes.size());
  const std::uint32_t section_table_offset =
      (shstrtab_offset + shstrtab_size + table_alignment - 1) / table_alignment * table_alignment;

  FileWriter file;
  file.bytes().reserve(section_table_offset + section_count * sizeof(Elf32_Shdr));
  write_elf_header(file, section_table_offset);
  write_program_header(file, image_size);
  file.zero_fill_to(segment_offset);
  file.append(raw_image);
  // Repeats the rounding used for symtab_offset; the string tables that follow the symbols are
  // packed without padding.
  file.align(table_alignment);
  write_symbol_table(file, image_size);
  file.append(symbol_names.bytes);
  file.append(section_names.bytes);
  file.align(table_alignment);

  const auto& name = section_names.offsets;
  // Index 0 is reserved for the null section, so this header must come first.
  write_section_header(file, {});
  write_section_header(file, {.name = name[text_name],
                              .type = SHT_PROGBITS,
                              .flags = SHF_ALLOC | SHF_EXECINSTR,
                              .address = TAVRINE_KERNEL_LOAD_ADDRESS,
                              .offset = segment_offset,
                              .size = image_size,
                              .alignment = 1});
  // link tells readers which string table holds the symbol names, and info where the global
  // symbols begin.
  write_section_header(file, {.name = name[symtab_name],
                              .type = SHT_SYMTAB,
                              .offset = symtab_offset,
                              .size = symtab_size,
                              .link = strtab_section,
                              .info = first_global_symbol,
                              .alignment = table_alignment,
                              .entry_size = sizeof(Elf32_Sym)});
  write_section_header(file, {.name = name[strtab_name],
                              .type = SHT_STRTAB,
                              .offset = strtab_offset,
                              .size = strtab_size,
                              .alignment = 1});
  write_section_header(file, {.name = name[shstrtab_name],
                              .type = SHT_STRTAB,
                              .offset = shstrtab_offset,
                              .size = shstrtab_size,
                              .alignment = 1});
  // Moves the buffer out of the writer, which is not used again, and so avoids copying the whole
  // file.
  return std::move(file.bytes());
}

}  // namespace tavrine::image

/*
 * Wraps a raw image in a 32-bit little-endian MIPS ELF executable, built in memory. delivered_elf
 * works out the offsets first, because the header at the front has to name the section table at
 * the end, and then appends the parts through FileWriter. The appends must follow the same order
 * and alignment as the offsets, or the headers would point at the wrong bytes. The section and
 * symbol records refer to sections by index and to their names by offset into the string tables.
 */
#include "tools/delivered_elf.h"

#include <elf.h>

#include <array>
#include <bit>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "platform/memory_map.h"

namespace tavrine::image {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the ELF structures are appended in host byte order, and the file is little-endian");

// The segment starts on its own page of the file, at the same offset within a page as its
// address, so that a loader may map it directly.
constexpr std::uint32_t segment_alignment = 0x1000;
// Also has to leave room for the ELF and program headers, 52 + 32 = 84 bytes.
constexpr std::uint32_t segment_offset = 0x1000;
constexpr std::uint32_t table_alignment = 4;
static_assert(TAVRINE_KERNEL_LOAD_ADDRESS % segment_alignment ==
              segment_offset % segment_alignment);

// The values are positions in the section table, so the order must be that of the sections array
// in delivered_elf; section_count, 5, is the number of entries.
enum SectionIndex : std::uint16_t {
  null_section,
  text_section,
  symtab_section,
  strtab_section,
  shstrtab_section,
  section_count,
};
// ELF wants local symbols before global ones, and the symbol table's sh_info carries this index.
constexpr std::uint32_t first_global_symbol = 2;  // after the null and the section symbol

// A string table: a leading NUL, then each name with its NUL, in the order given.
template <std::size_t N>
struct StringTable {
  // Offset 0 is the empty name, used by unnamed entries. For section_names the offsets come out as
  // 1, 9, 17 and 27, and the table is 33 bytes long.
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

// Indexes into the offsets of section_names, so they follow the order of its list, not that of the
// sections.
enum SectionName { symtab_name, strtab_name, shstrtab_name, text_name };
const StringTable<4> section_names({".symtab", ".strtab", ".shstrtab", ".text"});

enum SymbolName { startup_name, size_name, start_name, end_name };
const StringTable<4> symbol_names({"startup", "_binary_loader_bin_size", "_binary_loader_bin_start",
                                   "_binary_loader_bin_end"});

class FileWriter {
 public:
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::uint32_t offset() const { return static_cast<std::uint32_t>(bytes_.size()); }

  // An ELF structure's bytes as the file holds them: it has no padding to leave undefined.
  template <typename Record>
  requires std::has_unique_object_representations_v<Record>
  void append(const Record& record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    bytes_.insert(bytes_.end(), bytes, bytes + sizeof record);
  }
  void append(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  // A smaller end would cut bytes off, so it must not lie before offset().
  void zero_fill_to(std::uint32_t end) { bytes_.resize(end, 0); }
  void align(std::uint32_t alignment) {
    zero_fill_to((offset() + alignment - 1) / alignment * alignment);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

Elf32_Ehdr elf_header(std::uint32_t section_table_offset) {
  return {.e_ident = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2LSB, EV_CURRENT,
                      ELFOSABI_SYSV},
          .e_type = ET_EXEC,
          .e_machine = EM_MIPS,
          .e_version = EV_CURRENT,
          .e_entry = TAVRINE_KERNEL_LOAD_ADDRESS,  // startup, the image's first byte
          .e_phoff = sizeof(Elf32_Ehdr),           // the program header follows directly
          .e_shoff = section_table_offset,
          .e_flags = 0,
          .e_ehsize = sizeof(Elf32_Ehdr),
          .e_phentsize = sizeof(Elf32_Phdr),
          .e_phnum = 1,
          .e_shentsize = sizeof(Elf32_Shdr),
          .e_shnum = section_count,
          .e_shstrndx = shstrtab_section};
}

// Covers the image alone, so the headers in the file's first page are not part of the segment.
Elf32_Phdr program_header(std::uint32_t image_size) {
  return {.p_type = PT_LOAD,
          .p_offset = segment_offset,
          .p_vaddr = TAVRINE_KERNEL_LOAD_ADDRESS,
          .p_paddr = TAVRINE_KERNEL_LOAD_ADDRESS,
          .p_filesz = image_size,
          .p_memsz = image_size,  // no zero-filled tail
          .p_flags = PF_R | PF_X,
          .p_align = segment_alignment};
}

constexpr std::size_t symbol_count = 6;

// The two local symbols come first, as first_global_symbol requires. For an image of 0x200 bytes
// the size symbol has the value 0x200 itself, hence SHN_ABS, while the end symbol is the address
// one past the last byte, image_start + 0x200.
std::array<Elf32_Sym, symbol_count> symbol_table(std::uint32_t image_size) {
  constexpr std::uint32_t image_start = TAVRINE_KERNEL_LOAD_ADDRESS;
  const auto& name = symbol_names.offsets;
  constexpr unsigned char local = ELF32_ST_INFO(STB_LOCAL, STT_NOTYPE);
  constexpr unsigned char section = ELF32_ST_INFO(STB_LOCAL, STT_SECTION);
  constexpr unsigned char global = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);
  return {{
      {.st_info = local, .st_shndx = SHN_UNDEF},
      {.st_value = image_start, .st_info = section, .st_shndx = text_section},
      {.st_name = name[startup_name],
       .st_value = image_start,
       .st_info = global,
       .st_shndx = text_section},
      {.st_name = name[size_name], .st_value = image_size, .st_info = global, .st_shndx = SHN_ABS},
      {.st_name = name[start_name],
       .st_value = image_start,
       .st_info = global,
       .st_shndx = text_section},
      {.st_name = name[end_name],
       .st_value = image_start + image_size,
       .st_info = global,
       .st_shndx = text_section},
  }};
}

}  // namespace

std::vector<std::uint8_t> delivered_elf(std::span<const std::uint8_t> raw_image) {
  if (raw_image.size() > TAVRINE_KERNEL_AREA_SIZE)
    throw std::length_error("raw image larger than the kernel area");
  // Narrowed only after the check above. An empty image passes it and gives a segment of length 0.
  const auto image_size = static_cast<std::uint32_t>(raw_image.size());

  // The file's layout: headers, the segment on its page, then the tables, each 4-aligned where
  // the ELF standard wants it.
  const std::uint32_t symtab_offset =
      (segment_offset + image_size + table_alignment - 1) / table_alignment * table_alignment;
  // For a 10-byte image: symbols at 4108, 6 * 16 = 96 bytes; their names at 4204, 81 bytes;
  // section names at 4285, 33 bytes, ending at 4318; section table rounded up to 4320.
  const std::uint32_t symtab_size = symbol_count * sizeof(Elf32_Sym);
  const std::uint32_t strtab_offset = symtab_offset + symtab_size;
  const auto strtab_size = static_cast<std::uint32_t>(symbol_names.bytes.size());
  const std::uint32_t shstrtab_offset = strtab_offset + strtab_size;
  const auto shstrtab_size = static_cast<std::uint32_t>(section_names.bytes.size());
  const std::uint32_t section_table_offset =
      (shstrtab_offset + shstrtab_size + table_alignment - 1) / table_alignment * table_alignment;

  FileWriter file;
  file.bytes().reserve(section_table_offset + section_count * sizeof(Elf32_Shdr));
  file.append(elf_header(section_table_offset));
  file.append(program_header(image_size));
  // Bytes 84 to 4095 become zero, which puts the image at segment_offset.
  file.zero_fill_to(segment_offset);
  file.append(raw_image);
  file.align(table_alignment);
  for (const Elf32_Sym& symbol : symbol_table(image_size)) file.append(symbol);
  file.append(symbol_names.bytes);
  file.append(section_names.bytes);
  file.align(table_alignment);

  const auto& name = section_names.offsets;
  // Must stay in SectionIndex order: st_shndx, sh_link and e_shstrndx hold those numbers. The
  // empty first entry is the null section ELF reserves.
  const std::array<Elf32_Shdr, section_count> sections = {{
      {},
      {.sh_name = name[text_name],
       .sh_type = SHT_PROGBITS,
       .sh_flags = SHF_ALLOC | SHF_EXECINSTR,
       .sh_addr = TAVRINE_KERNEL_LOAD_ADDRESS,
       .sh_offset = segment_offset,
       .sh_size = image_size,
       .sh_addralign = 1},
      {.sh_name = name[symtab_name],
       .sh_type = SHT_SYMTAB,
       .sh_offset = symtab_offset,
       .sh_size = symtab_size,
       .sh_link = strtab_section,
       .sh_info = first_global_symbol,
       .sh_addralign = table_alignment,
       .sh_entsize = sizeof(Elf32_Sym)},
      {.sh_name = name[strtab_name],
       .sh_type = SHT_STRTAB,
       .sh_offset = strtab_offset,
       .sh_size = strtab_size,
       .sh_addralign = 1},
      {.sh_name = name[shstrtab_name],
       .sh_type = SHT_STRTAB,
       .sh_offset = shstrtab_offset,
       .sh_size = shstrtab_size,
       .sh_addralign = 1},
  }};
  for (const Elf32_Shdr& section : sections) file.append(section);
  // bytes() returns a reference, so without the move the whole file would be copied.
  return std::move(file.bytes());
}

}  // namespace tavrine::image

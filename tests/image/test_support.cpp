#include "tests/image/test_support.h"

#include <elf.h>

#include <cstring>
#include <random>

#include "host/output_file.h"

namespace tavrine::testing {

void make_sparse_file(const std::filesystem::path& path, std::uint64_t size) {
  host::write_file_atomically(path, Bytes{});
  std::filesystem::resize_file(path, size);
}

std::vector<std::string> directory_entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

// The standard fixes mt19937's sequence, so a seed gives the same bytes on every platform.
Bytes random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// The top byte is cast before the shift because a value of 0x80 or more would not fit in an int.
// Bytes 78 56 34 12 give 0x12345678. The caller must keep offset + 4 within the span.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

Bytes elf_executable(const ElfShape& shape, std::span<const std::uint8_t> code) {
  constexpr std::uint32_t code_offset = 0x1000;
  Elf32_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS32;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_machine = shape.machine;
  header.e_version = EV_CURRENT;
  header.e_entry = shape.entry;
  header.e_phoff = sizeof(Elf32_Ehdr);
  header.e_ehsize = sizeof(Elf32_Ehdr);
  header.e_phentsize = sizeof(Elf32_Phdr);
  header.e_phnum = shape.loadable ? 2 : 1;
  const auto size = static_cast<std::uint32_t>(code.size());
  const Elf32_Phdr segments[] = {
      {.p_type = PT_MIPS_ABIFLAGS,
       .p_offset = code_offset,
       .p_vaddr = shape.load_address,
       .p_paddr = shape.load_address,
       .p_filesz = 0,
       .p_memsz = 0,
       .p_flags = PF_R,
       .p_align = 8},
      {.p_type = PT_LOAD,
       .p_offset = code_offset,
       .p_vaddr = shape.load_address,
       .p_paddr = shape.load_address,
       .p_filesz = size,
       .p_memsz = size + 0x1000,
       .p_flags = PF_R | PF_W | PF_X,
       .p_align = 0x1000},
  };
  Bytes file(code_offset + code.size());
  std::memcpy(file.data(), &header, sizeof header);
  std::memcpy(file.data() + sizeof header, segments, header.e_phnum * sizeof(Elf32_Phdr));
  std::copy(code.begin(), code.end(), file.begin() + code_offset);
  return file;
}

image::Toolchain real_toolchain() {
  image::Toolchain toolchain = image::default_toolchain();
  image::check_loader_kit(toolchain);
  return toolchain;
}

image::Toolchain broken_toolchain(const std::filesystem::path& kit_dir) {
  std::filesystem::create_directories(kit_dir);
  for (const char* name : {"startup.o", "libtavrine-loader.a", "loader.ld"})
    host::write_file_atomically(kit_dir / name, "not an object\n");
  image::Toolchain toolchain = image::default_toolchain();
  toolchain.kit_dir = kit_dir;
  return toolchain;
}

}  // namespace tavrine::testing

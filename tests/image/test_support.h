// Small helpers shared by the image tool's tests: fixture files and bytes, little-endian fields,
// and the loader kits to link with. Scratch folders, file reads and writes and .lzma streams come
// from tests/support/scratch_dir.h and host/.
#pragma once

#include <elf.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tests/support/kernel_like_bytes.h"
#include "tests/support/scratch_dir.h"
#include "tools/image_linker.h"

namespace tavrine::testing {

using Bytes = std::vector<std::uint8_t>;

// The dictionary size in the headers of the fixture streams: the tool's own default, 2 MiB.
inline constexpr std::uint32_t fixture_dictionary_size = 1u << 21;

// A file of `size` bytes that takes no disk space.
void make_sparse_file(const std::filesystem::path& path, std::uint64_t size);
// Every entry in `dir`, hidden ones included, by name.
std::vector<std::string> directory_entries(const std::filesystem::path& dir);

Bytes random_bytes(std::size_t size, std::uint32_t seed = 1);

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset);

// A small ELF32 little-endian executable as a kernel's build makes one: an ABI flags entry, then
// one loadable segment of `code` at `load_address`, entered at `entry`.
struct ElfShape {
  std::uint32_t load_address;
  std::uint32_t entry;
  std::uint16_t machine = EM_MIPS;
  bool loadable = true;  // false: the ABI flags entry alone
};
Bytes elf_executable(const ElfShape& shape, std::span<const std::uint8_t> code);

// The build's real loader kit and cross tools. A kit that lacks a file is refused as the tool
// refuses it, so that the tests that link with it fail, naming the kit, rather than pass unrun.
image::Toolchain real_toolchain();
// A kit whose three files exist but are not what the linker needs.
image::Toolchain broken_toolchain(const std::filesystem::path& kit_dir);

}  // namespace tavrine::testing

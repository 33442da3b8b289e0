// Scratch directories, files and small helpers shared by the image tool's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/kernel_like_bytes.h"
#include "tools/image_linker.h"

namespace tavrine::image::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Bytes read_file(const std::filesystem::path& path);
// A file of `size` bytes that takes no disk space.
void make_sparse_file(const std::filesystem::path& path, std::uint64_t size);
// Every entry in `dir`, hidden ones included, by name.
std::vector<std::string> directory_entries(const std::filesystem::path& dir);

// A 13-byte .lzma header followed by `data`.
Bytes lzma_stream(std::uint8_t properties, std::uint64_t uncompressed_size, Bytes data = {},
                  std::uint32_t dictionary_size = 1u << 21);

Bytes random_bytes(std::size_t size, std::uint32_t seed = 1);

// Unpacks a .lzma stream with the SDK decoder; nothing when the decoder rejects it, the output
// is not exactly the header's size or input is left over (an end marker, trailing bytes).
std::optional<Bytes> unpack_stream(std::span<const std::uint8_t> stream);

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset);

// The build's real loader kit and cross tools, when the kit has been built.
std::optional<Toolchain> real_toolchain();
// A kit whose three files exist but are not what the linker needs.
Toolchain broken_toolchain(const std::filesystem::path& kit_dir);

}  // namespace tavrine::image::testing

#include "tests/image/test_support.h"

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

Bytes random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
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

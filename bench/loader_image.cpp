/*
 * Loads the three files of an image into one LoaderImage and holds the whole-file read and write
 * helpers. Symbols come from the debug ELF, the bytes from loader.bin and the load address from
 * the delivered ELF. word_at and stream turn a link address into an index into the bytes by
 * subtracting TAVRINE_LINK_BASE, so symbols and bytes must belong to the same image.
 */
#include "bench/loader_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "bench/bench_error.h"
#include "platform/memory_map.h"

namespace tavrine::bench {
namespace {

// ELF32 little-endian: the identification bytes and where e_entry lies.
constexpr uint8_t kElfMagic[] = {0x7F, 'E', 'L', 'F', 1 /* 32-bit */, 1 /* little-endian */};
constexpr size_t kEntryOffset = 24;

// The caller must make sure that four bytes exist from `at` on. Bytes 78 56 34 12 (hex) give
// 0x12345678.
uint32_t little_endian_word(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

uint32_t elf_entry(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = read_file(file);
  // The size is tested first: the entry word takes bytes 24 to 27, so 28 bytes is the least
  // accepted, and std::equal then stays inside the vector.
  if (bytes.size() < kEntryOffset + 4 || !std::equal(std::begin(kElfMagic), std::end(kElfMagic), bytes.begin())) {
    throw BenchError(file.string() + ": not a 32-bit little-endian ELF file");
  }
  return little_endian_word(bytes, kEntryOffset);
}

}  // namespace

std::vector<uint8_t> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw BenchError(file.string() + ": cannot open");
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw BenchError(file.string() + ": cannot read");
  return bytes;
}

void write_file(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::filesystem::path staged = file;
  staged += ".part";
  {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error shows in the stream's state before it is
    // tested.
    out.close();
    if (!out) {
      // The error_code form keeps a failed removal from throwing in place of the BenchError below.
      std::error_code ignored;
      std::filesystem::remove(staged, ignored);
      throw BenchError(file.string() + ": cannot write");
    }
  }
  std::filesystem::rename(staged, file);
}

std::optional<uint32_t> LoaderImage::word_at(uint32_t address) const {
  if (address < TAVRINE_LINK_BASE || address % 4 != 0) return std::nullopt;
  const uint64_t offset = address - TAVRINE_LINK_BASE;
  // The 64-bit offset keeps the sum from wrapping. With 8 bytes, offset 4 is the last accepted.
  if (offset + 4 > bytes.size()) return std::nullopt;
  return little_endian_word(bytes, offset);
}

std::vector<uint8_t> LoaderImage::stream() const {
  const uint32_t start = symbol_named(symbols, "payload_start", debug_elf()).address;
  const uint32_t end = symbol_named(symbols, "payload_end", debug_elf()).address;
  // `end` is exclusive, so it may equal the image's end, or `start` for an empty stream. Testing
  // the order first keeps the subtractions from wrapping.
  if (start < TAVRINE_LINK_BASE || end < start || end - TAVRINE_LINK_BASE > bytes.size()) {
    throw BenchError(debug_elf().string() + ": the payload symbols lie outside loader.bin");
  }
  return {bytes.begin() + (start - TAVRINE_LINK_BASE), bytes.begin() + (end - TAVRINE_LINK_BASE)};
}

LoaderImage read_loader_image(const std::filesystem::path& nm, const std::filesystem::path& dir) {
  LoaderImage image;
  image.dir = dir;
  image.symbols = read_symbols(nm, image.debug_elf());
  image.bytes = read_file(dir / "loader.bin");
  image.load_address = elf_entry(image.delivered_elf());
  return image;
}

}  // namespace tavrine::bench

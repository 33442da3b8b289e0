/*
 * Converts the header at the front of a .lzma stream between bytes and a struct, and refuses
 * streams whose header rules them out. The conversions work byte by byte, so the host's own byte
 * order does not matter. The check looks at the length before it parses anything, and it judges
 * the header only, not the compressed data.
 */
#include "tools/lzma_stream.h"

#include <string>

#include "platform/memory_map.h"
#include "tools/hex_text.h"
#include "tools/image_error.h"

namespace tavrine::image {
namespace {

constexpr std::size_t dictionary_size_offset = 1;
constexpr std::size_t uncompressed_size_offset = 5;

std::uint64_t read_little_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  // The test compares before it decrements, so the unsigned index ends at 0 without wrapping
  // inside the body.
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// The span's length sets the width: four bytes for 0x00800000 come out as 00 00 80 00, and higher
// bits that do not fit are dropped.
void write_little_endian(std::span<std::uint8_t> bytes, std::uint64_t value) {
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

constexpr const char* known_size_hint =
    "make the stream with a known size, e.g. 'lzma_alone e KERNEL STREAM.lzma', or give "
    "tavrine-image the raw kernel to pack";

}  // namespace

StreamHeader parse_stream_header(std::span<const std::uint8_t> stream) {
  StreamHeader header;
  header.properties = stream[0];
  header.dictionary_size =
      static_cast<std::uint32_t>(read_little_endian(stream.subspan(dictionary_size_offset, 4)));
  header.uncompressed_size = read_little_endian(stream.subspan(uncompressed_size_offset, 8));
  return header;
}

std::array<std::uint8_t, lzma_header_size> encode_stream_header(const StreamHeader& header) {
  std::array<std::uint8_t, lzma_header_size> bytes{};
  bytes[0] = header.properties;
  write_little_endian(std::span(bytes).subspan(dictionary_size_offset, 4), header.dictionary_size);
  write_little_endian(std::span(bytes).subspan(uncompressed_size_offset, 8),
                      header.uncompressed_size);
  return bytes;
}

void check_stream(const std::filesystem::path& file, std::span<const std::uint8_t> stream) {
  if (stream.empty())
    throw ImageError(file, "is empty: a .lzma stream begins with a 13-byte header");
  if (stream.size() < lzma_header_size)
    throw ImageError(file, "is " + std::to_string(stream.size()) +
                               " bytes long, shorter than the 13-byte .lzma header");

  StreamHeader header = parse_stream_header(stream);
  // The common byte 0x5D is 93 = (2 * 5 + 0) * 9 + 3, so pb 2, lp 0, lc 3. The largest valid one
  // is (4 * 5 + 4) * 9 + 8 = 224.
  if (header.properties >= lzma_properties_limit)
    throw ImageError(file, "properties byte " + hex(header.properties, 2) + " (" +
                               std::to_string(header.properties) +
                               ") is out of range: it must be below 225 (0xE1)");

  // Has to precede the area check, which the all-ones value would also fail, but without the
  // advice on how to make a usable stream.
  if (header.uncompressed_size == lzma_unknown_size)
    throw ImageError(file, std::string("header gives the kernel size as unknown (all bits set, as "
                                       "xz --format=lzma writes it); the loader needs the real "
                                       "size: ") +
                               known_size_hint);
  // A kernel that fills the area exactly is accepted.
  if (header.uncompressed_size > TAVRINE_KERNEL_AREA_SIZE)
    throw ImageError(file, "header gives a kernel size of " +
                               std::to_string(header.uncompressed_size) + " bytes (" +
                               hex(header.uncompressed_size) + "), more than the kernel area's " +
                               hex(TAVRINE_KERNEL_AREA_SIZE, 8) + " bytes");
}

}  // namespace tavrine::image

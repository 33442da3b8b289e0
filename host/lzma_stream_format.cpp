/*
 * Converts the .lzma header and its packed properties byte to and from their fields. The header is
 * the properties byte, four bytes of dictionary size and eight of uncompressed size, both
 * little-endian. Parsing and encoding share the same offsets, so they mirror each other.
 */
#include "host/lzma_stream_format.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "unpack/lzma_in_place.h"

namespace tavrine::host {
namespace {

constexpr std::size_t dictionary_size_offset = 1;
constexpr std::size_t uncompressed_size_offset = 5;
constexpr unsigned max_lc = 8, max_lp = 4, max_pb = 4;

std::uint64_t read_little_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  // Goes from the last byte down, so the bytes 10 20 give 0x2010.
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// The span's length decides how many low bytes are written; higher bits are dropped.
void write_little_endian(std::span<std::uint8_t> bytes, std::uint64_t value) {
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

}  // namespace

std::uint8_t properties_byte(const LzmaProperties& properties) {
  const auto [lc, lp, pb] = properties;
  if (lc > max_lc || lp > max_lp || pb > max_pb) {
    throw std::invalid_argument("LZMA properties out of range: lc " + std::to_string(lc) + ", lp " +
                                std::to_string(lp) + ", pb " + std::to_string(pb));
  }
  // A mixed-radix number with nine values for lc and five for lp: lc 1, lp 2, pb 2 give (2 * 5 +
  // 2) * 9 + 1 = 109.
  return static_cast<std::uint8_t>((pb * 5 + lp) * 9 + lc);
}

std::optional<LzmaProperties> split_properties(std::uint8_t byte) {
  if (byte >= lzma_properties_limit) return std::nullopt;
  // Undoes the packing: 109 % 9 is 1, 109 / 9 % 5 is 2 and 109 / 45 is 2. A byte of 225 would give
  // pb 5, out of range.
  return LzmaProperties{byte % 9u, byte / 9u % 5u, byte / 45u};
}

std::uint32_t lzma_cell_count(unsigned lc, unsigned lp) { return lzma_in_place_cell_count(lc, lp); }

// The caller must pass a whole header, as neither the index nor subspan checks the length.
StreamHeader parse_stream_header(std::span<const std::uint8_t> stream) {
  StreamHeader header;
  header.properties = stream[0];
  header.dictionary_size = static_cast<std::uint32_t>(read_little_endian(stream.subspan(dictionary_size_offset, 4)));
  header.uncompressed_size = read_little_endian(stream.subspan(uncompressed_size_offset, 8));
  return header;
}

std::array<std::uint8_t, lzma_header_size> encode_stream_header(const StreamHeader& header) {
  std::array<std::uint8_t, lzma_header_size> bytes{};
  bytes[0] = header.properties;
  write_little_endian(std::span(bytes).subspan(dictionary_size_offset, 4), header.dictionary_size);
  write_little_endian(std::span(bytes).subspan(uncompressed_size_offset, 8), header.uncompressed_size);
  return bytes;
}

// The data is not compared with the header's sizes; the caller must make them agree.
std::vector<std::uint8_t> lzma_stream(const StreamHeader& header, std::span<const std::uint8_t> data) {
  const auto header_bytes = encode_stream_header(header);
  std::vector<std::uint8_t> stream(lzma_header_size + data.size());
  std::copy(header_bytes.begin(), header_bytes.end(), stream.begin());
  std::copy(data.begin(), data.end(), stream.begin() + lzma_header_size);
  return stream;
}

}  // namespace tavrine::host

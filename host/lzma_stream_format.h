// The .lzma stream format that the loader carries: a 13-byte header (properties byte, 32-bit
// dictionary size, 64-bit uncompressed size, all little-endian), then the LZMA data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrine::host {

inline constexpr std::size_t lzma_header_size = 13;
// The properties byte is (pb * 5 + lp) * 9 + lc with lc < 9, lp < 5, pb < 5: 225 and above mean
// nothing.
inline constexpr unsigned lzma_properties_limit = 225;
// What a stream writer puts in the size field when it does not know the size (xz --format=lzma).
inline constexpr std::uint64_t lzma_unknown_size = ~std::uint64_t{0};

struct LzmaProperties {
  unsigned lc = 0;  // literal context bits, 0 to 8
  unsigned lp = 0;  // literal position bits, 0 to 4
  unsigned pb = 0;  // position bits, 0 to 4

  bool operator==(const LzmaProperties&) const = default;
};

// The properties byte; throws std::invalid_argument for a value out of range.
std::uint8_t properties_byte(const LzmaProperties& properties);
// lc, lp and pb; nothing for a byte of 225 or more.
std::optional<LzmaProperties> split_properties(std::uint8_t byte);

// The decoder's 32-bit probability cells for lc and lp: the loader's own formula.
std::uint32_t lzma_cell_count(unsigned lc, unsigned lp);

struct StreamHeader {
  std::uint8_t properties = 0;
  std::uint32_t dictionary_size = 0;
  std::uint64_t uncompressed_size = 0;
};

// The stream must hold at least lzma_header_size bytes.
StreamHeader parse_stream_header(std::span<const std::uint8_t> stream);
std::array<std::uint8_t, lzma_header_size> encode_stream_header(const StreamHeader& header);
// The header followed by `data`.
std::vector<std::uint8_t> lzma_stream(const StreamHeader& header, std::span<const std::uint8_t> data = {});

}  // namespace tavrine::host

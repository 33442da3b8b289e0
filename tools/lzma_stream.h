// The .lzma stream that the loader carries: its 13-byte header, and the checks that refuse a
// stream the loader could not boot.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

namespace tavrine::image {

// Properties byte, 32-bit dictionary size, 64-bit uncompressed size, all little-endian.
inline constexpr std::size_t lzma_header_size = 13;
// The properties byte is (pb * 5 + lp) * 9 + lc with pb at most 4: 225 and above mean nothing.
inline constexpr unsigned lzma_properties_limit = 225;
// What a stream writer puts in the size field when it does not know the size (xz --format=lzma).
inline constexpr std::uint64_t lzma_unknown_size = ~std::uint64_t{0};

struct StreamHeader {
  std::uint8_t properties = 0;
  std::uint32_t dictionary_size = 0;
  std::uint64_t uncompressed_size = 0;
};

// The stream must hold at least lzma_header_size bytes.
StreamHeader parse_stream_header(std::span<const std::uint8_t> stream);
std::array<std::uint8_t, lzma_header_size> encode_stream_header(const StreamHeader& header);

// Refuses, naming `file`, a stream shorter than its header, a properties byte of 225 or more, and
// an uncompressed size that the kernel area cannot take (the unknown size included).
void check_stream(const std::filesystem::path& file, std::span<const std::uint8_t> stream);

}  // namespace tavrine::image

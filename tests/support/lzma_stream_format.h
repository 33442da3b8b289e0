// The 13-byte .lzma header: properties byte, dictionary size, uncompressed size.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

inline constexpr size_t lzma_header_size = 13;

// The properties byte (pb * 5 + lp) * 9 + lc; lc 0..8, lp 0..4, pb 0..4, else std::invalid_argument.
uint8_t lzma_properties(unsigned lc, unsigned lp, unsigned pb);

// The header (sizes little-endian) followed by `data`.
std::vector<uint8_t> lzma_stream(uint8_t properties, uint32_t dictionary_size, uint64_t uncompressed_size,
                                 std::span<const uint8_t> data);

// CRC-32 as zlib, PNG and Ethernet compute it (reflected polynomial 0xEDB88320, initial value and
// final XOR all ones), bit by bit. Without a table it needs no data, so the sample kernel and the
// host tools that seal and check its image run the very same code.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tavrine::sample {

inline constexpr uint32_t crc32_polynomial = 0xEDB88320u;

constexpr uint32_t crc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = ~uint32_t{0};
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (crc32_polynomial & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace tavrine::sample

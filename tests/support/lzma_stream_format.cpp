/*
 * Packs the three LZMA properties into one byte and puts the .lzma header in front of data that is
 * copied unchanged. The size in the header is the caller's word and is not compared with the data.
 */
#include "tests/support/lzma_stream_format.h"

#include <stdexcept>
#include <string>

uint8_t lzma_properties(unsigned lc, unsigned lp, unsigned pb) {
  if (lc > 8 || lp > 4 || pb > 4) {
    throw std::invalid_argument("LZMA properties out of range: lc " + std::to_string(lc) + ", lp " +
                                std::to_string(lp) + ", pb " + std::to_string(pb));
  }
  // The packing can be undone because lc stays below 9 and lp below 5. The largest result is (4 *
  // 5 + 4) * 9 + 8 = 224, which fits a byte.
  return static_cast<uint8_t>((pb * 5 + lp) * 9 + lc);
}

std::vector<uint8_t> lzma_stream(uint8_t properties, uint32_t dictionary_size, uint64_t uncompressed_size,
                                 std::span<const uint8_t> data) {
  std::vector<uint8_t> stream;
  stream.reserve(lzma_header_size + data.size());
  stream.push_back(properties);
  for (int i = 0; i < 4; ++i) stream.push_back(static_cast<uint8_t>(dictionary_size >> (8 * i)));
  for (int i = 0; i < 8; ++i) stream.push_back(static_cast<uint8_t>(uncompressed_size >> (8 * i)));
  stream.insert(stream.end(), data.begin(), data.end());
  return stream;
}

// The .lzma header: the properties byte and the field layout.
#include "host/lzma_stream_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tavrine::host {
namespace {

TEST(LzmaStreamFormat, PropertiesByteAndHeaderLayout) {
  // The byte is (pb × 5 + lp) × 9 + lc. For 1, 2, 2 that is 12 × 9 + 1 = 109, or 0x6D, and the
  // largest split, 8, 4, 4, gives 224, or 0xE0.
  const struct {
    unsigned lc, lp, pb;
    uint8_t byte;
  } splits[] = {{0, 0, 0, 0x00}, {8, 0, 0, 0x08}, {0, 1, 0, 0x09}, {8, 4, 0, 0x2C},
                {0, 0, 1, 0x2D}, {1, 2, 2, 0x6D}, {3, 0, 2, 0x5D}, {8, 4, 4, 0xE0}};
  for (const auto& s : splits) EXPECT_EQ(properties_byte({s.lc, s.lp, s.pb}), s.byte);
  // Each value is one past its limit. Unrefused, lc 9 would give byte 9, the same as lp 1 with lc
  // 0.
  EXPECT_THROW(properties_byte({9, 0, 0}), std::invalid_argument);
  EXPECT_THROW(properties_byte({0, 5, 0}), std::invalid_argument);
  EXPECT_THROW(properties_byte({0, 0, 5}), std::invalid_argument);

  const uint8_t data[] = {0x00, 0xAB};
  // The size has different bytes in its two halves, so a swapped or shortened field would show.
  // The header takes 1 + 4 + 8 = 13 bytes, lowest byte first in each number, and the data follows
  // directly.
  EXPECT_EQ(lzma_stream({.properties = 0x6D, .dictionary_size = 0x00200000, .uncompressed_size = 0x0102030400857133},
                        data),
            (std::vector<uint8_t>{0x6D, 0x00, 0x00, 0x20, 0x00, 0x33, 0x71, 0x85, 0x00, 0x04, 0x03, 0x02, 0x01,
                                  0x00, 0xAB}));
}

}  // namespace
}  // namespace tavrine::host

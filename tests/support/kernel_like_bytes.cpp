/*
 * Fills a buffer with little-endian words drawn from a table of eight, about one in four with its
 * low half scrambled; equal arguments give equal bytes.
 */
#include "tests/support/kernel_like_bytes.h"

#include <random>

namespace tavrine::testing {

std::vector<uint8_t> kernel_like_bytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  static constexpr uint32_t words[] = {0x27bdffe0, 0xafbf001c, 0x3c028200, 0x8c420010,
                                       0x03e00008, 0x00000000, 0x24420001, 0x10400005};
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; i += 4) {
    uint32_t word = words[random() % 8];
    if (random() % 4 == 0) word ^= random() & 0xffff;
    // The second bound cuts the last word short when size is no multiple of 4.
    for (size_t k = 0; k < 4 && i + k < size; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  return bytes;
}

}  // namespace tavrine::testing

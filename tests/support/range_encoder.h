// The LZMA range encoder: adaptive binary probabilities and direct bits, written the way the
// SDK's range decoder reads them back.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrine::testing {

// One adaptive probability: the chance, out of 2048, that the next bit is 0.
using LzmaProbability = uint16_t;
inline constexpr LzmaProbability lzma_probability_start = 0x400;  // half of the 11-bit scale

class RangeEncoder {
 public:
  // Codes `bit` (0 or 1) with `probability` and adapts it as the decoder will.
  void encode_bit(LzmaProbability& probability, unsigned bit);
  // The low `count` bits of `value`, most significant first, each with probability one half.
  void encode_direct_bits(uint32_t value, unsigned count);
  // Pushes out the rest of `low` and returns every byte. The result is exactly what a decoder
  // reads for the bits coded: its five start bytes plus one per normalisation, the closing
  // normalisation after the last bit included. Its first byte is always 0.
  std::vector<uint8_t> finish();

 private:
  void normalise();
  void shift_low();

  // 32 bits of the interval's lower end, and in bit 32 a carry not yet added to the bytes held back.
  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
  // Bytes not yet written, because a carry may still reach them: held_byte_, then
  // pending_count_ - 1 bytes of 0xFF.
  uint8_t held_byte_ = 0;
  uint64_t pending_count_ = 1;
  std::vector<uint8_t> bytes_;
};

}  // namespace tavrine::testing

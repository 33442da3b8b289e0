#include "tests/support/range_encoder.h"

namespace tavrine::testing {
namespace {

constexpr unsigned probability_bits = 11;
constexpr uint32_t probability_scale = 1u << probability_bits;
constexpr unsigned adaptation_shift = 5;
// The decoder reads a byte whenever its range falls below 2^24; the encoder keeps the same range.
constexpr uint32_t normalise_below = 1u << 24;
// Five shifts move all 32 bits of low, and the byte held back, out to the stream.
constexpr int flush_shifts = 5;

}  // namespace

void RangeEncoder::encode_bit(LzmaProbability& probability, unsigned bit) {
  const uint32_t bound = (range_ >> probability_bits) * probability;
  if (bit == 0) {
    range_ = bound;
    probability = static_cast<LzmaProbability>(probability + ((probability_scale - probability) >> adaptation_shift));
  } else {
    low_ += bound;
    range_ -= bound;
    probability = static_cast<LzmaProbability>(probability - (probability >> adaptation_shift));
  }
  normalise();
}

void RangeEncoder::encode_direct_bits(uint32_t value, unsigned count) {
  while (count != 0) {
    --count;
    range_ >>= 1;
    if ((value >> count) & 1) low_ += range_;
    normalise();
  }
}

std::vector<uint8_t> RangeEncoder::finish() {
  for (int i = 0; i < flush_shifts; ++i) shift_low();
  return std::move(bytes_);
}

void RangeEncoder::normalise() {
  if (range_ < normalise_below) {
    range_ <<= 8;
    shift_low();
  }
}

// Moves the top byte of the 32-bit low out. A byte of 0xFF might still take a carry from below,
// so such bytes are counted, not written, until the carry is settled.
void RangeEncoder::shift_low() {
  const bool carry = (low_ >> 32) != 0;
  if (static_cast<uint32_t>(low_) < 0xFF000000u || carry) {
    uint8_t next = held_byte_;
    for (; pending_count_ != 0; --pending_count_) {
      bytes_.push_back(static_cast<uint8_t>(next + (carry ? 1 : 0)));
      next = 0xFF;
    }
    held_byte_ = static_cast<uint8_t>(low_ >> 24);
  }
  ++pending_count_;
  low_ = (low_ & 0x00FFFFFFu) << 8;
}

}  // namespace tavrine::testing

#include "samples/padding.h"

#include <algorithm>

namespace tavrine::sample {

namespace {

// xorshift32: cheap, deterministic, and good enough to vary the filler.
class Generator {
 public:
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  std::uint32_t state_ = 0x2545F491u;
};

// Copies reach back at most this far, about a kernel's typical match distances.
constexpr std::size_t max_distance = 32 * 1024;
constexpr std::size_t max_literal_run = 32;
constexpr std::size_t min_match = 2;
constexpr std::size_t max_extra_match = 62;
// Before this much history exists every piece is literal, so the copies have something to copy.
constexpr std::size_t literal_lead = 64;

// A literal run: half the bytes come from a small alphabet, as opcodes and small immediates do
// in code, the other half from the whole byte range.
void append_literals(std::vector<std::uint8_t>& out, Generator& random, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t r = random.next();
    out.push_back(static_cast<std::uint8_t>((r & 1u) ? (r >> 8) : ((r >> 8) & 0x0Fu)));
  }
}

// A copy of an earlier stretch; the source may overlap what is being written, as in LZ77.
void append_copy(std::vector<std::uint8_t>& out, std::size_t distance, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = out[out.size() - distance];
    out.push_back(byte);
  }
}

}  // namespace

std::vector<std::uint8_t> make_padding(std::size_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(size);
  Generator random;
  std::size_t last_distance = 1;
  while (out.size() < size) {
    const std::size_t room = size - out.size();
    const std::uint32_t choice = random.next() % 4;
    if (out.size() < literal_lead || choice == 0) {
      append_literals(out, random, std::min(room, 1 + random.next() % max_literal_run));
      continue;
    }
    // One copy in three reuses the previous distance, which LZMA codes as a repeated match.
    const std::size_t distance =
        choice == 1 ? last_distance : 1 + random.next() % std::min(out.size(), max_distance);
    append_copy(out, distance, std::min(room, min_match + random.next() % (max_extra_match + 1)));
    last_distance = distance;
  }
  return out;
}

}  // namespace tavrine::sample

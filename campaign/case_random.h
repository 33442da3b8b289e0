// The campaign's source of chance: a small generator whose sequence is fixed by its seed on every
// platform and library (the standard distributions are not), so that a seed names its cases.
#pragma once

#include <cstdint>

namespace tavrine::reliability {

class CaseRandom {
 public:
  // One independent sequence per (seed, stream) pair: case i of a campaign uses stream i.
  explicit CaseRandom(uint64_t seed, uint64_t stream = 0);

  uint64_t next();
  // Uniform in [0, bound); bound must be at least 1.
  uint64_t below(uint64_t bound);
  // Uniform in [low, high].
  uint64_t between(uint64_t low, uint64_t high) { return low + below(high - low + 1); }
  // True with probability numerator / denominator.
  bool chance(uint64_t numerator, uint64_t denominator) { return below(denominator) < numerator; }
  uint8_t byte() { return static_cast<uint8_t>(next() >> 56); }

 private:
  uint64_t state_;
};

}  // namespace tavrine::reliability

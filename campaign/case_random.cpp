#include "campaign/case_random.h"

namespace tavrine::reliability {
namespace {

// SplitMix64's output mix: a bijection that spreads every input bit over the whole word.
uint64_t mix(uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

constexpr uint64_t golden_gamma = 0x9E3779B97F4A7C15ull;

}  // namespace

CaseRandom::CaseRandom(uint64_t seed, uint64_t stream) : state_(mix(seed) ^ mix(stream + golden_gamma)) {}

uint64_t CaseRandom::next() {
  state_ += golden_gamma;
  return mix(state_);
}

// Rejection keeps every value equally likely: draws from the incomplete top slice are retried.
uint64_t CaseRandom::below(uint64_t bound) {
  const uint64_t limit = ~uint64_t{0} - (~uint64_t{0} % bound);
  uint64_t value;
  do value = next();
  while (value >= limit);
  return value % bound;
}

}  // namespace tavrine::reliability

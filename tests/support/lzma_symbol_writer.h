// Writes LZMA data symbol by symbol, so that tests can build streams no ordinary encoder would
// emit: chosen literals, matches of chosen distance and length, each repeat form, the end marker,
// and invalid ones (a match before any output, a distance beyond it). The header in front of the
// data comes from host::lzma_stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/range_encoder.h"

namespace tavrine::testing {

// Keeps the decoder's own state machine (state, the four recent distances, every probability)
// and a copy of the output, so that each symbol is coded exactly as the decoder will read it.
// Nothing is checked against the output: an invalid symbol is coded as told, and bytes that a
// decoder could not copy (from before the first byte) count as 0 in the copy.
class LzmaSymbolWriter {
 public:
  static constexpr uint32_t min_length = 2;
  static constexpr uint32_t max_length = 273;

  // lc 0..8, lp 0..4, pb 0..4; anything else throws std::invalid_argument.
  LzmaSymbolWriter(unsigned lc, unsigned lp, unsigned pb);

  void literal(uint8_t byte);
  // A new distance: 1 is the byte just produced. length is min_length..max_length.
  void match(uint32_t distance, uint32_t length);
  // A repeat at the index-th most recent distance (0..3), which then becomes the most recent.
  void rep(unsigned index, uint32_t length);
  // One byte repeated from the most recent distance.
  void short_rep();
  // The end-of-stream marker: a match whose distance field is all ones.
  void end_marker();

  // Flushes the range coder and returns the LZMA data (no header). No symbol may follow.
  std::vector<uint8_t> finish();

  // What a decoder produces from the symbols written so far (an end marker produces nothing).
  const std::vector<uint8_t>& output() const { return output_; }

 private:
  static constexpr unsigned state_count = 12;
  // States below this one follow a literal: the next literal is coded plainly, not against the
  // byte at the most recent distance.
  static constexpr unsigned literal_state_count = 7;
  static constexpr unsigned max_pos_states = 16;  // pb at most 4
  static constexpr unsigned distance_length_classes = 4;
  static constexpr unsigned slot_bits = 6;
  static constexpr unsigned first_direct_slot = 4;     // slots below are the distance itself
  static constexpr unsigned first_aligned_slot = 14;   // from here the low 4 bits are modelled apart
  static constexpr unsigned align_bits = 4;
  // The reverse bit trees of slots 4..13, packed end to end: 114 probabilities.
  static constexpr unsigned special_distance_count = (1u << (first_aligned_slot / 2)) - first_aligned_slot;
  static constexpr unsigned literal_coder_size = 0x300;

  using Probability = LzmaProbability;
  template <size_t N>
  using Probabilities = std::array<Probability, N>;

  struct LengthCoder {
    static constexpr unsigned low_bits = 3, mid_bits = 3, high_bits = 8;
    Probability choice = lzma_probability_start;   // 0: length 2..9
    Probability choice2 = lzma_probability_start;  // 0: length 10..17, 1: 18..273
    std::array<Probabilities<1u << low_bits>, max_pos_states> low;
    std::array<Probabilities<1u << mid_bits>, max_pos_states> mid;
    Probabilities<1u << high_bits> high;
    LengthCoder();
  };

  void encode_length(LengthCoder& coder, uint32_t length, unsigned pos_state);
  // distance_code is the decoder's distance field: the distance minus 1, all ones for the marker.
  void encode_distance(uint32_t distance_code, uint32_t length);
  void encode_plain_literal(Probability* coder, uint8_t byte);
  void encode_matched_literal(Probability* coder, uint8_t byte, uint8_t match_byte);
  void encode_tree(Probability* tree, unsigned bits, uint32_t value);
  void encode_reverse_tree(Probability* tree, unsigned bits, uint32_t value);
  void begin_match_symbol(bool is_rep);
  void copy_from(uint32_t distance, uint32_t length);
  uint8_t byte_back(uint32_t distance) const;
  unsigned pos_state() const;
  void require_open() const;
  static void require_length(uint32_t length);

  unsigned lc_, lp_, pb_;
  unsigned state_ = 0;
  std::array<uint32_t, 4> reps_ = {1, 1, 1, 1};  // the decoder starts with every distance at 1
  bool finished_ = false;

  std::array<Probabilities<max_pos_states>, state_count> is_match_;
  Probabilities<state_count> is_rep_;
  Probabilities<state_count> is_rep_g0_;
  Probabilities<state_count> is_rep_g1_;
  Probabilities<state_count> is_rep_g2_;
  std::array<Probabilities<max_pos_states>, state_count> is_rep0_long_;
  std::array<Probabilities<1u << slot_bits>, distance_length_classes> slot_;
  // Element 0 is unused, so that a slot's tree, whose root is node 1, starts at base - slot.
  Probabilities<special_distance_count + 1> special_distance_;
  Probabilities<1u << align_bits> align_;
  LengthCoder match_length_;
  LengthCoder rep_length_;
  std::vector<Probability> literal_;  // 2^(lc + lp) coders of literal_coder_size each

  RangeEncoder encoder_;
  std::vector<uint8_t> output_;
};

}  // namespace tavrine::testing

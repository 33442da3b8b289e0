/*
 * Turns each requested symbol into range-coded bits while tracking what a decoder would hold at
 * that point. A symbol call first checks that it is allowed, then codes its bits with
 * probabilities picked by state_ and the output position, and only afterwards moves state_ and
 * output_ forward. Literals and copies both grow output_, which in turn selects the contexts of
 * the next symbol, so the calls must come in stream order. finish() hands over the encoded bytes
 * and closes the writer, while output() stays readable.
 */
#include "tests/support/lzma_symbol_writer.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace tavrine::testing {
namespace {

constexpr unsigned max_lc = 8, max_lp = 4, max_pb = 4;
constexpr uint32_t end_marker_code = 0xFFFFFFFF;

template <typename Container>
void fill_start(Container& probabilities) {
  std::fill(std::begin(probabilities), std::end(probabilities), lzma_probability_start);
}

// The decoder's next state: after a literal, a match, a repeat and a one-byte repeat.
unsigned state_after_literal(unsigned state) { return state < 4 ? 0 : state < 10 ? state - 3 : state - 6; }
// States 0..6 mean the previous symbol was a literal, so the result also records what came before
// this match. Literals then lead back to 0 in steps: 7, 4, 1, 0.
unsigned state_after_match(unsigned state) { return state < 7 ? 7 : 10; }
unsigned state_after_rep(unsigned state) { return state < 7 ? 8 : 11; }
unsigned state_after_short_rep(unsigned state) { return state < 7 ? 9 : 11; }

// Distance slot of a distance field: below 4 the field itself; above, twice the index of its top
// bit plus the bit below it.
unsigned distance_slot(uint32_t code) {
  if (code < 4) return code;
  // Code 13 is binary 1101: its top bit is 3 and the bit below is 1, which gives slot 7.
  const unsigned top_bit = 31 - static_cast<unsigned>(std::countl_zero(code));
  return 2 * top_bit + ((code >> (top_bit - 1)) & 1);
}

}  // namespace

LzmaSymbolWriter::LengthCoder::LengthCoder() {
  for (auto& tree : low) fill_start(tree);
  for (auto& tree : mid) fill_start(tree);
  fill_start(high);
}

LzmaSymbolWriter::LzmaSymbolWriter(unsigned lc, unsigned lp, unsigned pb) : lc_(lc), lp_(lp), pb_(pb) {
  // Checked before literal_ is sized, since lc + lp is a shift count there; the largest setting
  // gives 0x300 << 12 probabilities.
  if (lc > max_lc || lp > max_lp || pb > max_pb) {
    throw std::invalid_argument("LZMA properties out of range: lc " + std::to_string(lc) + ", lp " +
                                std::to_string(lp) + ", pb " + std::to_string(pb));
  }
  for (auto& row : is_match_) fill_start(row);
  fill_start(is_rep_);
  fill_start(is_rep_g0_);
  fill_start(is_rep_g1_);
  fill_start(is_rep_g2_);
  for (auto& row : is_rep0_long_) fill_start(row);
  for (auto& tree : slot_) fill_start(tree);
  fill_start(special_distance_);
  fill_start(align_);
  literal_.assign(static_cast<size_t>(literal_coder_size) << (lc + lp), lzma_probability_start);
}

void LzmaSymbolWriter::literal(uint8_t byte) {
  require_open();
  encoder_.encode_bit(is_match_[state_][pos_state()], 0);
  const uint32_t position = static_cast<uint32_t>(output_.size());
  const unsigned previous = output_.empty() ? 0 : output_.back();
  // The low lp bits of the position sit above the top lc bits of the previous byte. With lc 3, lp
  // 0 and previous byte 0x61 the context is 3, so the coder starts at element 3 * 0x300. With lc 0
  // the shift by 8 leaves nothing of the previous byte.
  const size_t context = ((position & ((1u << lp_) - 1)) << lc_) + (previous >> (8 - lc_));
  Probability* coder = literal_.data() + context * literal_coder_size;
  if (state_ < literal_state_count) {
    encode_plain_literal(coder, byte);
  } else {
    encode_matched_literal(coder, byte, byte_back(reps_[0]));
  }
  state_ = state_after_literal(state_);
  output_.push_back(byte);
}

void LzmaSymbolWriter::match(uint32_t distance, uint32_t length) {
  require_open();
  require_length(length);
  begin_match_symbol(false);
  encode_length(match_length_, length, pos_state());
  encode_distance(distance - 1, length);
  reps_ = {distance, reps_[0], reps_[1], reps_[2]};
  state_ = state_after_match(state_);
  // Comes last because it grows output_, and pos_state() must still give the position where the
  // match begins while the length is coded.
  copy_from(distance, length);
}

void LzmaSymbolWriter::rep(unsigned index, uint32_t length) {
  require_open();
  require_length(length);
  if (index > 3) throw std::invalid_argument("repeat index " + std::to_string(index) + " is not 0..3");
  begin_match_symbol(true);
  // The index is coded as a run of ones: 0 for index 0, then 10, 110 and 111. Index 0 takes one
  // more bit, a 1 that tells it from short_rep().
  encoder_.encode_bit(is_rep_g0_[state_], index == 0 ? 0 : 1);
  if (index == 0) {
    encoder_.encode_bit(is_rep0_long_[state_][pos_state()], 1);
  } else {
    encoder_.encode_bit(is_rep_g1_[state_], index == 1 ? 0 : 1);
    if (index > 1) encoder_.encode_bit(is_rep_g2_[state_], index == 2 ? 0 : 1);
    const uint32_t distance = reps_[index];
    // Moves only the entries in front of the chosen one up a place, from the back because the
    // ranges overlap. With {3, 4, 8, 1} and index 2 the result is {8, 3, 4, 1}.
    std::copy_backward(reps_.begin(), reps_.begin() + index, reps_.begin() + index + 1);
    reps_[0] = distance;
  }
  encode_length(rep_length_, length, pos_state());
  state_ = state_after_rep(state_);
  copy_from(reps_[0], length);
}

void LzmaSymbolWriter::short_rep() {
  require_open();
  begin_match_symbol(true);
  encoder_.encode_bit(is_rep_g0_[state_], 0);
  // The 0 here stands for the whole length, so no length is coded, and reps_ keeps its order.
  encoder_.encode_bit(is_rep0_long_[state_][pos_state()], 0);
  state_ = state_after_short_rep(state_);
  copy_from(reps_[0], 1);
}

void LzmaSymbolWriter::end_marker() {
  require_open();
  // Coded as the decoder expects the marker: a new match of the shortest length.
  begin_match_symbol(false);
  encode_length(match_length_, min_length, pos_state());
  // All ones falls in slot 63, with 26 direct bits and 4 aligned bits after it. Unlike match(),
  // this leaves reps_ and output_ alone.
  encode_distance(end_marker_code, min_length);
  state_ = state_after_match(state_);
}

std::vector<uint8_t> LzmaSymbolWriter::finish() {
  require_open();
  finished_ = true;
  return encoder_.finish();
}

void LzmaSymbolWriter::begin_match_symbol(bool is_rep) {
  encoder_.encode_bit(is_match_[state_][pos_state()], 1);
  encoder_.encode_bit(is_rep_[state_], is_rep ? 1 : 0);
}

void LzmaSymbolWriter::encode_length(LengthCoder& coder, uint32_t length, unsigned pos_state) {
  constexpr uint32_t low_count = 1u << LengthCoder::low_bits;
  constexpr uint32_t mid_count = 1u << LengthCoder::mid_bits;
  // Length 12 gives value 10, which is past the 8 low values and so is coded as 2 in the mid tree.
  // Length 273 gives 271 - 16 = 255, the last value the high tree can hold.
  const uint32_t value = length - min_length;
  if (value < low_count) {
    encoder_.encode_bit(coder.choice, 0);
    encode_tree(coder.low[pos_state].data(), LengthCoder::low_bits, value);
  } else if (value < low_count + mid_count) {
    encoder_.encode_bit(coder.choice, 1);
    encoder_.encode_bit(coder.choice2, 0);
    encode_tree(coder.mid[pos_state].data(), LengthCoder::mid_bits, value - low_count);
  } else {
    encoder_.encode_bit(coder.choice, 1);
    encoder_.encode_bit(coder.choice2, 1);
    encode_tree(coder.high.data(), LengthCoder::high_bits, value - low_count - mid_count);
  }
}

void LzmaSymbolWriter::encode_distance(uint32_t distance_code, uint32_t length) {
  // Lengths 2, 3 and 4 each have a slot tree of their own; 5 and longer share the fourth.
  const unsigned length_class = std::min<uint32_t>(length - min_length, distance_length_classes - 1);
  const unsigned slot = distance_slot(distance_code);
  encode_tree(slot_[length_class].data(), slot_bits, slot);
  if (slot < first_direct_slot) return;

  const unsigned footer_bits = (slot >> 1) - 1;
  // The smallest code in the slot. For code 13, slot 7 has 2 footer bits and base 12, so the
  // footer is 1 and its tree starts at element 12 - 7 = 5.
  const uint32_t base = (2u | (slot & 1)) << footer_bits;
  const uint32_t footer = distance_code - base;
  if (slot < first_aligned_slot) {
    encode_reverse_tree(special_distance_.data() + (base - slot), footer_bits, footer);
  } else {
    encoder_.encode_direct_bits(footer >> align_bits, footer_bits - align_bits);
    encode_reverse_tree(align_.data(), align_bits, footer & ((1u << align_bits) - 1));
  }
}

void LzmaSymbolWriter::encode_plain_literal(Probability* coder, uint8_t byte) {
  encode_tree(coder, 8, byte);
}

// While the bits agree with the byte at the most recent distance, each bit has its own
// probability for "that byte's bit was 0" and "was 1"; after the first difference the plain
// literal tree takes over.
void LzmaSymbolWriter::encode_matched_literal(Probability* coder, uint8_t byte, uint8_t match_byte) {
  unsigned offset = 0x100;
  unsigned symbol = 1;
  unsigned match = match_byte;
  for (int i = 7; i >= 0; --i) {
    match <<= 1;
    // The shift has brought the current bit of match_byte up to 0x100, so the index falls in the
    // second or third block of 0x100 probabilities.
    const unsigned match_bit = match & offset;
    const unsigned bit = (byte >> i) & 1;
    encoder_.encode_bit(coder[offset + match_bit + symbol], bit);
    symbol = (symbol << 1) | bit;
    // Keeps offset at 0x100 while the two bits agree and clears it for good at the first
    // difference. After that match_bit is 0 too, and the index is plain symbol, in the first
    // block.
    offset &= bit ? match_bit : ~match_bit;
  }
}

// A bit tree, most significant bit first: node 1 is the root, node n's children are 2n and 2n + 1.
void LzmaSymbolWriter::encode_tree(Probability* tree, unsigned bits, uint32_t value) {
  unsigned node = 1;
  // Value 5 in 3 bits codes 1, 0, 1 at nodes 1, 3 and 6. Element 0 is not touched.
  for (unsigned i = bits; i-- > 0;) {
    const unsigned bit = (value >> i) & 1;
    encoder_.encode_bit(tree[node], bit);
    node = (node << 1) | bit;
  }
}

// The same tree walked least significant bit first.
void LzmaSymbolWriter::encode_reverse_tree(Probability* tree, unsigned bits, uint32_t value) {
  unsigned node = 1;
  // Value 6 in 3 bits codes 0, 1, 1 at nodes 1, 2 and 5.
  for (unsigned i = 0; i < bits; ++i) {
    const unsigned bit = (value >> i) & 1;
    encoder_.encode_bit(tree[node], bit);
    node = (node << 1) | bit;
  }
}

void LzmaSymbolWriter::copy_from(uint32_t distance, uint32_t length) {
  // Byte by byte, because a copy longer than its distance reads bytes it has just written.
  // Distance 4 after "abc" yields a 0 first and then 'a', as the output has grown by one.
  for (uint32_t i = 0; i < length; ++i) output_.push_back(byte_back(distance));
}

uint8_t LzmaSymbolWriter::byte_back(uint32_t distance) const {
  if (distance == 0 || distance > output_.size()) return 0;
  return output_[output_.size() - distance];
}

unsigned LzmaSymbolWriter::pos_state() const {
  // Callers must read this before the symbol's own bytes are appended.
  return static_cast<uint32_t>(output_.size()) & ((1u << pb_) - 1);
}

void LzmaSymbolWriter::require_open() const {
  if (finished_) throw std::logic_error("LzmaSymbolWriter: a symbol or finish() after finish()");
}

void LzmaSymbolWriter::require_length(uint32_t length) {
  if (length < min_length || length > max_length) {
    throw std::invalid_argument("match length " + std::to_string(length) + " is not " +
                                std::to_string(min_length) + ".." + std::to_string(max_length));
  }
}

}  // namespace tavrine::testing

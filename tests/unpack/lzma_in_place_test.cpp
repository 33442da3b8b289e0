// The in-place decoder against the decoding contract the loader relies on: what stops decoding,
// what is a data error, and what is not examined.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "tests/support/kernel_like_bytes.h"
#include "tests/support/lzma_symbol_writer.h"
#include "unpack/lzma_in_place.h"

namespace {

using tavrine::host::lzma_encode;
using tavrine::host::lzma_header_size;
using tavrine::testing::kernel_like_bytes;
using tavrine::testing::LzmaSymbolWriter;

// Fills the output buffer before a run; a byte still holding it afterwards counts as not written.
constexpr uint8_t untouched = 0xEE;
// Differs from half_scale, so a cell left unset, or one set beyond the counted ones, stands out.
constexpr uint32_t cell_fill = 0xDEADBEEF;
constexpr uint32_t half_scale = 0x400;

struct Decoded {
  lzma_in_place_result result;
  std::vector<uint8_t> output;  // the whole output buffer, untouched bytes included
  std::vector<uint32_t> cells;  // the counted cells and one word beyond them
};

// Runs the decoder with 64 spare output bytes and one spare cell, so that a write just past either
// end lands in known fill. The default lc, lp and pb are those abc_stream writes with. output_room
// can only enlarge the buffer; the limit the decoder gets stays output_size.
Decoded decode(const std::vector<uint8_t>& data, size_t output_size, unsigned lc = 1, unsigned lp = 2,
               unsigned pb = 2, size_t output_room = 0) {
  Decoded d;
  d.output.assign(std::max(output_size, output_room) + 64, untouched);
  d.cells.assign(lzma_in_place_cell_count(lc, lp) + 1, cell_fill);
  d.result = lzma_decode_in_place(lc, lp, pb, d.cells.data(), data.data(), data.size(), d.output.data(),
                                  output_size);
  return d;
}

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> prefix(const std::vector<uint8_t>& v, size_t n) { return {v.begin(), v.begin() + n}; }

// "abcabcabcabc" as three literals and one match, optionally followed by the end marker.
std::vector<uint8_t> abc_stream(bool end_marker) {
  LzmaSymbolWriter w(1, 2, 2);
  w.literal('a');
  w.literal('b');
  w.literal('c');
  // The match goes back 3 bytes and copies 9, so it reads bytes it has itself just written: 3 + 9
  // = 12 bytes in all.
  w.match(3, 9);
  if (end_marker) w.end_marker();
  return w.finish();
}

TEST(LzmaInPlace, RealStreamsDecodeExactlyForSeveralProperties) {
  const auto kernel = kernel_like_bytes(200000);
  const struct { unsigned lc, lp, pb; } settings[] = {{0, 0, 0}, {1, 2, 2}, {3, 0, 2}, {8, 4, 4}, {4, 0, 1}};
  for (auto [lc, lp, pb] : settings) {
    SCOPED_TRACE(testing::Message() << "lc=" << lc << " lp=" << lp << " pb=" << pb);
    const auto stream = lzma_encode(kernel, {.lc = lc, .lp = lp, .pb = pb, .dict_bits = 16});
    const std::vector<uint8_t> data(stream.begin() + lzma_header_size, stream.end());
    const auto d = decode(data, kernel.size(), lc, lp, pb);
    ASSERT_EQ(d.result, LZMA_IN_PLACE_OK);
    EXPECT_TRUE(std::equal(kernel.begin(), kernel.end(), d.output.begin()));
    EXPECT_EQ(d.output[kernel.size()], untouched);
    EXPECT_EQ(d.cells.back(), cell_fill) << "the word after the last cell is not written";
  }
}

TEST(LzmaInPlace, CellsAreSetEvenWhenNothingIsProduced) {
  for (auto [lc, lp] : {std::pair{0u, 0u}, std::pair{1u, 2u}, std::pair{8u, 4u}}) {
    // With a limit of 0 no symbol is decoded, so the lc and lp here need not match the ones the
    // stream was written with.
    const auto d = decode(abc_stream(false), 0, lc, lp, 2);
    ASSERT_EQ(d.result, LZMA_IN_PLACE_OK);
    // For lc=1, lp=2 this is 1846 + (768 << 3) = 7990 cells; the one subtracted is the spare word.
    ASSERT_EQ(d.cells.size() - 1, 1846u + (768u << (lc + lp)));
    EXPECT_TRUE(std::all_of(d.cells.begin(), d.cells.end() - 1, [](uint32_t c) { return c == half_scale; }));
    EXPECT_EQ(d.cells.back(), cell_fill);
    EXPECT_EQ(d.output[0], untouched);
  }
}

// The range coder starts by reading five bytes, so lengths 0 to 4 fail before the output limit
// matters, even with a limit of 0.
TEST(LzmaInPlace, ShortInputIsADataErrorWhateverTheSize) {
  const auto stream = abc_stream(true);
  for (size_t length = 0; length < 5; ++length) {
    for (size_t size : {0u, 1u, 12u}) {
      SCOPED_TRACE(testing::Message() << "input " << length << " output " << size);
      EXPECT_EQ(decode(prefix(stream, length), size).result, LZMA_IN_PLACE_DATA_ERROR);
    }
  }
}

// Reaching the limit and meeting the end marker both end in OK. With a limit of 5 the match is cut
// after 2 of its 9 bytes; with a limit of 40 the marker stops decoding at 12.
TEST(LzmaInPlace, StoppingAtTheOutputLimit) {
  const auto with_marker = abc_stream(true);
  const auto without_marker = abc_stream(false);
  const auto expected = bytes("abcabcabcabc");
  const struct {
    const char* name;
    const std::vector<uint8_t>& stream;
    size_t size;
    size_t produced;
  } cases[] = {
      {"size equal to the content, marker not decoded", with_marker, 12, 12},
      {"size equal to the content, no marker", without_marker, 12, 12},
      {"size cuts the match", without_marker, 5, 5},
      {"size cuts right after the literals", with_marker, 3, 3},
      {"end marker before the size", with_marker, 40, 12},
      {"nothing to produce", without_marker, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = decode(c.stream, c.size);
    ASSERT_EQ(d.result, LZMA_IN_PLACE_OK);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + c.produced, d.output.begin()));
    // Also covers the 64 spare bytes: a limit of 12 checks bytes 12 to 75.
    for (size_t i = c.produced; i < d.output.size(); ++i) ASSERT_EQ(d.output[i], untouched) << "byte " << i;
  }
}

TEST(LzmaInPlace, WhatIsNotExamined) {
  const auto stream = abc_stream(true);
  const auto reference = decode(stream, 12);
  ASSERT_EQ(reference.result, LZMA_IN_PLACE_OK);

  auto appended = stream;
  for (int i = 0; i < 40; ++i) appended.push_back(static_cast<uint8_t>(i * 37));
  auto first_byte = stream;
  first_byte[0] = 0x5A;
  // After the end marker the range coder's code is not looked at: a last byte one higher changes
  // no decision but leaves a non-zero code.
  auto code_left = stream;
  code_left.back() = static_cast<uint8_t>(code_left.back() + 1);

  for (const auto& [name, variant] : {std::pair{"bytes appended", appended}, std::pair{"first range-coder byte", first_byte},
                                      std::pair{"code left after the end marker", code_left}}) {
    SCOPED_TRACE(name);
    const auto d = decode(variant, 40);
    EXPECT_EQ(d.result, LZMA_IN_PLACE_OK);
    // Compared against a run with the same limit of 40, since the buffers, fill included, must
    // have equal lengths.
    EXPECT_EQ(d.output, decode(stream, 40).output);
  }
}

// A distance may be at most the number of bytes produced so far. After the six letters of
// "kernel", 6 reaches the first byte and 7 would reach one before it; with nothing produced even
// distance 1 is too far.
TEST(LzmaInPlace, ReachingBackBeforeTheFirstByteIsADataError) {
  struct Case {
    const char* name;
    void (*write)(LzmaSymbolWriter&);
    lzma_in_place_result result;
  };
  const Case cases[] = {
      {"first symbol a match", [](LzmaSymbolWriter& w) { w.match(1, 2); }, LZMA_IN_PLACE_DATA_ERROR},
      {"first symbol a one-byte repeat", [](LzmaSymbolWriter& w) { w.short_rep(); }, LZMA_IN_PLACE_DATA_ERROR},
      {"first symbol a repeat", [](LzmaSymbolWriter& w) { w.rep(0, 3); }, LZMA_IN_PLACE_DATA_ERROR},
      {"distance equal to the output so far",
       [](LzmaSymbolWriter& w) {
         for (char c : std::string("kernel")) w.literal(static_cast<uint8_t>(c));
         w.match(6, 4);
       },
       LZMA_IN_PLACE_OK},
      {"distance one beyond the output so far",
       [](LzmaSymbolWriter& w) {
         for (char c : std::string("kernel")) w.literal(static_cast<uint8_t>(c));
         w.match(7, 4);
       },
       LZMA_IN_PLACE_DATA_ERROR},
      {"oldest repeat distance right after the first byte",
       [](LzmaSymbolWriter& w) {
         w.literal('x');
         w.rep(3, 2);  // every repeat distance starts at 1: inside the output
       },
       LZMA_IN_PLACE_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LzmaSymbolWriter w(1, 2, 2);
    c.write(w);
    // Gives a decoder that let a bad distance through something valid to go on with, so it would
    // end in OK and fail the test. The good cases end at the marker, well before the limit of 64.
    w.literal('z');
    w.end_marker();
    const auto d = decode(w.finish(), 64);
    EXPECT_EQ(d.result, c.result);
    // Picks the cases by the start of their name, so a rename can drop this check. The other error
    // case has already decoded its literals when it fails.
    if (c.result == LZMA_IN_PLACE_DATA_ERROR && std::string(c.name).starts_with("first")) {
      EXPECT_EQ(d.output[0], untouched) << "nothing is written";
    }
  }
}

TEST(LzmaInPlace, DistanceEqualToOutputCopiesFromTheFirstByte) {
  LzmaSymbolWriter w(1, 2, 2);
  for (char c : std::string("kernel")) w.literal(static_cast<uint8_t>(c));
  w.match(6, 4);
  const auto d = decode(w.finish(), 10);
  ASSERT_EQ(d.result, LZMA_IN_PLACE_OK);
  EXPECT_EQ(prefix(d.output, 10), bytes("kernelkern"));
}

TEST(LzmaInPlace, InputCutShortIsADataError) {
  const auto kernel = kernel_like_bytes(50000);
  const auto stream = lzma_encode(kernel, {.lc = 1, .lp = 2, .pb = 2, .dict_bits = 16});
  const std::vector<uint8_t> data(stream.begin() + lzma_header_size, stream.end());
  // The smallest cut removes 7 bytes, which has to be more than the flush bytes at the end that
  // the decoder may leave unread.
  for (size_t cut : {data.size() / 3, data.size() / 2, data.size() - 7}) {
    EXPECT_EQ(decode(prefix(data, cut), kernel.size()).result, LZMA_IN_PLACE_DATA_ERROR) << "cut at " << cut;
  }
}

// The range coder normalises after the last symbol too: a stream one byte shorter than what the
// decoder reads is rejected, although nothing but that normalisation may be missing. The symbol
// writer's streams are exactly what the decoder reads, so their shortest accepted prefix is the
// whole stream; an encoder's stream may carry flush bytes that are never read.
TEST(LzmaInPlace, OneByteShortOfWhatTheDecoderReadsIsADataError) {
  // Shortens the data a byte at a time until decoding fails. Each step is a decode from the start,
  // so the inputs are kept small. The full length itself is never tried.
  const auto shortest_accepted = [](const std::vector<uint8_t>& data, size_t size) {
    size_t shortest = data.size();
    while (shortest > 0 && decode(prefix(data, shortest - 1), size).result == LZMA_IN_PLACE_OK) --shortest;
    return shortest;
  };

  const auto kernel = kernel_like_bytes(3000);
  LzmaSymbolWriter w(1, 2, 2);
  for (size_t i = 0; i < 600; ++i) w.literal(kernel[i]);
  // 273 is the longest match LZMA can code, and distance 600 reaches the first byte; rep(0, 100)
  // reuses that distance. With the last 40 literals the symbols stand for 600 + 273 + 100 + 40 =
  // 1013 bytes.
  w.match(600, 273);
  w.rep(0, 100);
  for (size_t i = 0; i < 40; ++i) w.literal(kernel[i + 1000]);
  const auto written = w.output();
  // The first two cases each finish a copy of w, so that neither closes the stream the other
  // starts from. The 10 extra bytes of room make the decoder go on to read the end marker.
  const struct {
    const char* name;
    std::vector<uint8_t> stream;
    size_t size;
  } exact[] = {
      {"without an end marker", LzmaSymbolWriter(w).finish(), written.size()},
      {"with an end marker", [&] { auto marked = w; marked.end_marker(); return marked.finish(); }(), written.size() + 10},
      {"three literals and a match", abc_stream(false), 12},
  };
  for (const auto& c : exact) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shortest_accepted(c.stream, c.size), c.stream.size());
    EXPECT_EQ(decode(prefix(c.stream, c.stream.size() - 1), c.size).result, LZMA_IN_PLACE_DATA_ERROR);
  }
  // shortest_accepted does not try the whole stream, so this shows that it decodes, and to the
  // right bytes.
  const auto whole = decode(exact[0].stream, written.size());
  ASSERT_EQ(whole.result, LZMA_IN_PLACE_OK);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), whole.output.begin()));

  const auto stream = lzma_encode(kernel, {.lc = 1, .lp = 2, .pb = 2, .dict_bits = 16});
  const std::vector<uint8_t> data(stream.begin() + lzma_header_size, stream.end());
  const auto enough = decode(prefix(data, shortest_accepted(data, kernel.size())), kernel.size());
  ASSERT_EQ(enough.result, LZMA_IN_PLACE_OK);
  EXPECT_TRUE(std::equal(kernel.begin(), kernel.end(), enough.output.begin()));
}

}  // namespace

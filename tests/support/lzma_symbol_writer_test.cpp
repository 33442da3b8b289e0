// The symbol writer against the SDK's decoder: what it writes must decode to exactly the bytes
// the symbols mean, for every symbol kind, every property setting and every distance class.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "tests/support/lzma_symbol_writer.h"

namespace {

using tavrine::host::lzma_header_size;
using tavrine::host::sdk_decode;
using tavrine::testing::LzmaSymbolWriter;

// Large enough that the SDK never limits a distance by the dictionary.
constexpr uint32_t test_dictionary_size = 1u << 24;

struct Symbol {
  enum Kind { literal, match, rep, short_rep, end_marker } kind;
  uint32_t first = 0;   // the byte, the distance or the repeat index
  uint32_t length = 0;
};
using Script = std::vector<Symbol>;

Symbol lit(uint8_t byte) { return {Symbol::literal, byte}; }
Symbol match(uint32_t distance, uint32_t length) { return {Symbol::match, distance, length}; }
Symbol rep(unsigned index, uint32_t length) { return {Symbol::rep, index, length}; }
Symbol short_rep() { return {Symbol::short_rep}; }
Symbol end_marker() { return {Symbol::end_marker}; }

Script literals(const std::string& text) {
  Script script;
  for (char c : text) script.push_back(lit(static_cast<uint8_t>(c)));
  return script;
}

Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a decoder produces from valid symbols, worked out plainly: copies from the output and
// the four most recent distances, nothing else.
class IntendedOutput {
 public:
  void apply(const Symbol& s) {
    switch (s.kind) {
      case Symbol::literal: bytes.push_back(static_cast<uint8_t>(s.first)); break;
      case Symbol::match:
        reps = {s.first, reps[0], reps[1], reps[2]};
        copy(s.length);
        break;
      case Symbol::rep: {
        const uint32_t distance = reps[s.first];
        for (unsigned i = s.first; i > 0; --i) reps[i] = reps[i - 1];
        reps[0] = distance;
        copy(s.length);
        break;
      }
      case Symbol::short_rep: copy(1); break;
      case Symbol::end_marker: ended = true; break;
    }
  }
  uint8_t byte_at_rep0() const { return bytes[bytes.size() - reps[0]]; }

  std::vector<uint8_t> bytes;
  std::array<uint32_t, 4> reps = {1, 1, 1, 1};
  bool ended = false;

 private:
  void copy(uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) bytes.push_back(bytes[bytes.size() - reps[0]]);
  }
};

IntendedOutput intended(const Script& script) {
  IntendedOutput out;
  for (const Symbol& s : script) {
    if (out.ended) break;
    out.apply(s);
  }
  return out;
}

void write_symbol(LzmaSymbolWriter& w, const Symbol& s) {
  switch (s.kind) {
    case Symbol::literal: w.literal(static_cast<uint8_t>(s.first)); break;
    case Symbol::match: w.match(s.first, s.length); break;
    case Symbol::rep: w.rep(s.first, s.length); break;
    case Symbol::short_rep: w.short_rep(); break;
    case Symbol::end_marker: w.end_marker(); break;
  }
}

struct Written {
  std::vector<uint8_t> stream;  // header and data
  std::vector<uint8_t> writer_output;
};

Written write(const Script& script, unsigned lc, unsigned lp, unsigned pb) {
  LzmaSymbolWriter w(lc, lp, pb);
  for (const Symbol& s : script) write_symbol(w, s);
  Written written;
  written.writer_output = w.output();
  const auto data = w.finish();
  written.stream = tavrine::host::lzma_stream({.properties = tavrine::host::properties_byte({lc, lp, pb}),
                                               .dictionary_size = test_dictionary_size,
                                               .uncompressed_size = written.writer_output.size()},
                                              data);
  return written;
}

// The SDK decodes the script's stream to exactly the intended bytes, reads every byte of it and
// ends with the range coder's code at 0 (the flush left nothing over).
void expect_decodes_as_intended(const Script& script, unsigned lc, unsigned lp, unsigned pb,
                                const std::vector<uint8_t>& expected) {
  const Written written = write(script, lc, lp, pb);
  EXPECT_EQ(written.writer_output, expected);
  const bool has_marker = intended(script).ended;
  // With an end marker the decoder is given room beyond it, so that it has to find the marker.
  const auto decoded = sdk_decode(written.stream, expected.size() + (has_marker ? 100 : 0));
  ASSERT_EQ(decoded.result, SZ_OK);
  EXPECT_EQ(decoded.status, has_marker ? LZMA_STATUS_FINISHED_WITH_MARK : LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
  EXPECT_EQ(decoded.input_used, written.stream.size() - lzma_header_size);
  ASSERT_EQ(decoded.output.size(), expected.size());
  const auto mismatch = std::mismatch(expected.begin(), expected.end(), decoded.output.begin());
  EXPECT_TRUE(mismatch.first == expected.end()) << "first wrong byte at " << (mismatch.first - expected.begin());
}

void expect_decodes_as_intended(const Script& script, unsigned lc, unsigned lp, unsigned pb) {
  expect_decodes_as_intended(script, lc, lp, pb, intended(script).bytes);
}

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Valid symbols of every kind, in random order: distances within the output, literals that
// sometimes agree with the byte at the most recent distance (the matched-literal path) and
// sometimes differ from it in one bit.
Script random_script(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  auto random_length = [&] {
    switch (below(3)) {
      case 0: return 2 + below(8);
      case 1: return 10 + below(8);
      default: return 18 + below(256);
    }
  };
  Script script;
  IntendedOutput out;
  auto add = [&](Symbol s) {
    script.push_back(s);
    out.apply(s);
  };
  add(lit(static_cast<uint8_t>(rng())));
  while (script.size() < count) {
    const auto size = static_cast<uint32_t>(out.bytes.size());
    const uint32_t pick = below(100);
    if (pick < 40) {
      const uint8_t byte = static_cast<uint8_t>(rng());
      switch (below(3)) {
        case 0: add(lit(out.byte_at_rep0())); break;
        case 1: add(lit(static_cast<uint8_t>(out.byte_at_rep0() ^ (1u << below(8))))); break;
        default: add(lit(byte)); break;
      }
    } else if (pick < 65) {
      const uint32_t reach = below(3) == 0 ? size : std::min<uint32_t>(size, below(2) ? 16 : 4096);
      add(match(1 + below(reach), random_length()));
    } else if (pick < 85) {
      add(rep(below(4), random_length()));
    } else {
      add(short_rep());
    }
  }
  return script;
}

struct Properties {
  unsigned lc, lp, pb;
};

TEST(LzmaSymbolWriter, EachSymbolKindDecodesToTheIntendedBytes) {
  const struct {
    const char* name;
    Script script;
    std::string expected;
  } cases[] = {
      {"literals", literals("tavrine"), "tavrine"},
      {"run at distance 1", literals("x") + Script{match(1, 5)}, "xxxxxx"},
      {"overlapping match", literals("ab") + Script{match(2, 6)}, "abababab"},
      {"literals after a match, agreeing with and differing from the byte at rep0",
       literals("abc") + Script{match(3, 3)} + literals("aq") + Script{match(2, 2)} + literals("!") +
           Script{rep(0, 2)} + literals("p"),
       "abcabcaqaq!q!p"},
      {"the four repeat forms",
       literals("abcdefgh") + Script{match(8, 2), match(4, 2), match(3, 2), rep(2, 3), rep(3, 2), rep(1, 2),
                                     rep(0, 3), short_rep()},
       "abcdefghabghbgghaaahbggha"},
      {"one-byte repeats after a literal, a match and a repeat",
       literals("ab") + Script{short_rep(), match(3, 2), short_rep(), rep(0, 2), short_rep()} + literals("z"),
       "abbabbabbz"},
      {"end marker after a match", literals("abc") + Script{match(3, 5), end_marker()}, "abcabcab"},
      {"end marker after a literal", literals("abc") + Script{end_marker()}, "abc"},
      {"end marker as the only symbol", Script{end_marker()}, ""},
      {"no symbol", Script{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_decodes_as_intended(c.script, 3, 0, 2, bytes(c.expected));
  }
}

TEST(LzmaSymbolWriter, EveryLengthCoderRangeAtEveryPositionState) {
  // Lengths at the edges of the low (2..9), mid (10..17) and high (18..273) coders, each written
  // at four positions in a row so that every position state of pb 2 meets each one.
  Script script = literals("length");
  for (uint32_t length : {2u, 3u, 9u, 10u, 17u, 18u, 19u, 100u, 272u, 273u}) {
    for (int i = 0; i < 4; ++i) script = script + literals("+") + Script{match(1 + length % 5, length), rep(1, length)};
  }
  expect_decodes_as_intended(script, 3, 0, 2);
}

TEST(LzmaSymbolWriter, DistancesInEverySlotClass) {
  // Over a MiB of varied bytes first, so that each distance copies bytes found nowhere nearer.
  constexpr uint32_t history = (1u << 20) + (1u << 16);
  std::mt19937 rng(7);
  Script script;
  for (uint32_t i = 0; i < history; ++i) script.push_back(lit(static_cast<uint8_t>(rng())));
  // The first, the last and one other distance of each slot: slots 0..3 are the distance
  // itself, 4..13 add modelled bits, from 14 on direct bits and four aligned bits; slot 40
  // begins at 2^20 + 1.
  std::vector<uint32_t> distances;
  for (unsigned slot = 0; slot <= 40; ++slot) {
    const uint32_t first_code = slot < 4 ? slot : (2u | (slot & 1)) << ((slot >> 1) - 1);
    const uint32_t span = slot < 4 ? 1 : 1u << ((slot >> 1) - 1);
    for (uint32_t code : {first_code, first_code + static_cast<uint32_t>(rng() % span), first_code + span - 1}) {
      if (code + 1 <= history) distances.push_back(code + 1);
    }
  }
  uint32_t length = 2;
  for (uint32_t distance : distances) {
    // Lengths 2..5 take turns: each of the four length classes has its own slot coder.
    script = script + Script{match(distance, length)} + Script{lit(static_cast<uint8_t>(rng()))};
    length = length == 5 ? 2 : length + 1;
  }
  expect_decodes_as_intended(script, 3, 0, 2);
}

TEST(LzmaSymbolWriter, RandomSymbolsAcrossPropertyCorners) {
  const Properties corners[] = {{0, 0, 0}, {8, 0, 0}, {0, 4, 0}, {0, 0, 4}, {8, 4, 4},
                                {1, 2, 2}, {3, 0, 2}, {4, 4, 1}, {0, 1, 3}, {7, 3, 0}};
  for (const auto [lc, lp, pb] : corners) {
    SCOPED_TRACE(testing::Message() << "lc " << lc << ", lp " << lp << ", pb " << pb);
    expect_decodes_as_intended(random_script(lc * 25 + lp * 5 + pb, 3000), lc, lp, pb);
  }
}

TEST(LzmaSymbolWriter, ReachingBeforeTheFirstByteIsADataError) {
  const struct {
    const char* name;
    Script script;
  } cases[] = {
      {"match as the first symbol", Script{match(1, 2)}},
      {"repeat as the first symbol", Script{rep(0, 2)}},
      {"older repeat as the first symbol", Script{rep(3, 4)}},
      {"one-byte repeat as the first symbol", Script{short_rep()}},
      {"distance one beyond the output", literals("abc") + Script{match(4, 2)}},
      {"distance far beyond the output", literals("abc") + Script{match(5000, 2)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = sdk_decode(write(c.script + literals("z"), 3, 0, 2).stream, 64);
    EXPECT_EQ(decoded.result, SZ_ERROR_DATA);
  }
  // The edge that is still inside: a copy from the very first byte.
  expect_decodes_as_intended(literals("abc") + Script{match(3, 2)}, 3, 0, 2, bytes("abcab"));
}

TEST(LzmaSymbolWriter, TheDataHoldsNoByteTheDecoderDoesNotRead) {
  // Cut anywhere, the last byte included (which may be needed only by the decoder's closing
  // normalisation), the stream no longer decodes.
  for (const Script& script : {literals("kernel") + Script{match(6, 20)}, random_script(99, 40),
                               literals("end") + Script{end_marker()}}) {
    const Written written = write(script, 1, 2, 2);
    const size_t expected_size = intended(script).bytes.size();
    for (size_t cut = lzma_header_size; cut < written.stream.size(); ++cut) {
      const std::vector<uint8_t> shorter(written.stream.begin(), written.stream.begin() + cut);
      EXPECT_NE(sdk_decode(shorter, expected_size + 100).result, SZ_OK) << "cut to " << cut - lzma_header_size;
    }
  }
}

TEST(LzmaSymbolWriter, RefusesWhatCannotBeCoded) {
  EXPECT_THROW(LzmaSymbolWriter(9, 0, 0), std::invalid_argument);
  EXPECT_THROW(LzmaSymbolWriter(0, 5, 0), std::invalid_argument);
  EXPECT_THROW(LzmaSymbolWriter(0, 0, 5), std::invalid_argument);

  LzmaSymbolWriter w(3, 0, 2);
  w.literal('a');
  EXPECT_THROW(w.match(1, 1), std::invalid_argument);
  EXPECT_THROW(w.match(1, 274), std::invalid_argument);
  EXPECT_THROW(w.rep(4, 2), std::invalid_argument);
  w.finish();
  EXPECT_THROW(w.literal('b'), std::logic_error);
  EXPECT_THROW(w.finish(), std::logic_error);
}

}  // namespace

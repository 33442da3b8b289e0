// The damage the campaign does: each kind changes what it says and nothing else, and a seed names
// its cases exactly.
#include <gtest/gtest.h>

#include <algorithm>

#include "campaign/campaign.h"
#include "campaign/damage.h"

namespace tavrine::reliability {
namespace {

using Bytes = std::vector<uint8_t>;

// One properties byte, four of dictionary size and eight of uncompressed size.
constexpr size_t header_size = 13;
constexpr size_t data_size = 500;
constexpr int draws = 200;

// A stand-in stream: a header with a size, then counting bytes.
Bytes stream_of(uint64_t size = 0x12345) {
  // 0x5D is lc 3, lp 0, pb 2, and the dictionary size, low byte first, is 0x00200000.
  Bytes stream = {0x5D, 0, 0, 0x20, 0};
  // The size is stored low byte first: 0x12345 becomes 45 23 01 and five zeros.
  for (int i = 0; i < 8; ++i) stream.push_back(static_cast<uint8_t>(size >> (8 * i)));
  // The product wraps at 256, and neighbouring bytes always differ.
  for (size_t i = 0; i < data_size; ++i) stream.push_back(static_cast<uint8_t>(i * 7));
  return stream;
}

// Reads back what stream_of() wrote, from the top byte at offset 12 down to offset 5. The stream
// must hold a whole header.
uint64_t size_field(const Bytes& stream) {
  uint64_t size = 0;
  for (size_t i = 8; i-- > 0;) size = size << 8 | stream[5 + i];
  return size;
}

// Bit numbers are byte * 8 + bit, with bit 0 the lowest, and come out in ascending order. The loop
// runs over a's length, so b must be at least as long.
std::vector<size_t> differing_bits(const Bytes& a, const Bytes& b) {
  std::vector<size_t> bits;
  for (size_t i = 0; i < a.size(); ++i)
    for (unsigned bit = 0; bit < 8; ++bit)
      if ((a[i] ^ b[i]) >> bit & 1) bits.push_back(i * 8 + bit);
  return bits;
}

// The region is half-open: end is the first byte outside it.
struct FlipRegion {
  DamageKind kind;
  size_t first, end;  // byte offsets of the region
};

// For the 513-byte stream the regions are 0 to 13, 13 to 45, 45 to 497 and 497 to 513; together
// they cover it without gap or overlap.
TEST(Damage, OneBitFlipsStayInTheirRegion) {
  const Bytes original = stream_of();
  const size_t size = original.size();
  for (const FlipRegion& region : {FlipRegion{DamageKind::header_bit_flip, 0, header_size},
                                   FlipRegion{DamageKind::start_bit_flip, header_size, header_size + 32},
                                   FlipRegion{DamageKind::middle_bit_flip, header_size + 32, size - 16},
                                   FlipRegion{DamageKind::tail_bit_flip, size - 16, size}}) {
    // A fresh generator for each region keeps its draws independent of the regions tested before
    // it.
    CaseRandom random(7);
    std::vector<bool> hit(size);
    for (int draw = 0; draw < draws; ++draw) {
      const Bytes damaged = damage(region.kind, original, random).bytes;
      // An equal length is needed before differing_bits() may index both streams.
      ASSERT_EQ(damaged.size(), size);
      const std::vector<size_t> bits = differing_bits(original, damaged);
      ASSERT_EQ(bits.size(), 1u) << damage_name(region.kind);
      // Bit 107, for example, is in byte 13, the first after the header.
      const size_t offset = bits[0] / 8;
      EXPECT_GE(offset, region.first) << damage_name(region.kind);
      EXPECT_LT(offset, region.end) << damage_name(region.kind);
      hit[offset] = true;
    }
    // Both ends of a small region are reached.
    if (region.end - region.first <= 32) {
      // This covers the 13-, 32- and 16-byte regions. The middle has 452 bytes, too many for 200
      // draws to be sure of reaching both ends.
      EXPECT_TRUE(hit[region.first] && hit[region.end - 1]) << damage_name(region.kind);
    }
  }
}

TEST(Damage, EachKindChangesWhatItNames) {
  const Bytes original = stream_of();
  const uint64_t size = size_field(original);
  // One generator serves all the kinds in turn, so adding or moving a damage() call changes the
  // draws of those after it.
  CaseRandom random(11);
  for (int draw = 0; draw < draws; ++draw) {
    const Bytes several = damage(DamageKind::several_bit_flips, original, random).bytes;
    const std::vector<size_t> bits = differing_bits(original, several);
    // The list is ascending, so checking that its front is at least bit 104 shows that the whole
    // header is untouched.
    EXPECT_TRUE(bits.size() >= 2 && bits.size() <= 16 && bits.front() >= header_size * 8);

    const Bytes cut = damage(DamageKind::truncation, original, random).bytes;
    EXPECT_LT(cut.size(), original.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), original.begin()));

    const Bytes longer = damage(DamageKind::insertion, original, random).bytes;
    EXPECT_GE(longer.size(), original.size() + 1);
    EXPECT_LE(longer.size(), original.size() + 16);

    const Bytes shorter = damage(DamageKind::deletion, original, random).bytes;
    // The 16 is added on the left because sizes are unsigned and a subtraction could wrap. The
    // allowed lengths are 497 to 512.
    EXPECT_GE(shorter.size() + 16, original.size());
    EXPECT_LE(shorter.size() + 1, original.size());

    const Bytes random_data = damage(DamageKind::random_data, original, random).bytes;
    // Only the header is compared; the data behind it is free to differ.
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + header_size, random_data.begin()));

    for (auto [kind, raised] : {std::pair{DamageKind::size_raised, true}, std::pair{DamageKind::size_lowered, false}}) {
      const Bytes resized = damage(kind, original, random).bytes;
      EXPECT_EQ(raised, size_field(resized) > size) << size_field(resized);
      EXPECT_TRUE(std::equal(original.begin(), original.begin() + 5, resized.begin()));
      // With bytes 0 to 4 and everything from 13 on unchanged, only the size field at 5 to 12 can
      // differ.
      EXPECT_TRUE(std::equal(original.begin() + header_size, original.end(), resized.begin() + header_size));
    }

    const Bytes properties = damage(DamageKind::properties_replaced, original, random).bytes;
    EXPECT_TRUE(std::equal(original.begin() + 1, original.end(), properties.begin() + 1));
  }
}

// The three cuts are an empty stream, one that ends inside the header, and one with 0 to 4 data
// bytes, fewer than the 5 that start the range decoder.
TEST(Damage, ReachesTheCutsThatMatter) {
  const Bytes original = stream_of();
  CaseRandom random(3);
  bool empty = false, within_header = false, within_start = false;
  for (int draw = 0; draw < 4 * draws; ++draw) {
    const size_t length = damage(DamageKind::truncation, original, random).bytes.size();
    empty |= length == 0;
    within_header |= length > 0 && length < header_size;
    within_start |= length >= header_size && length < header_size + 5;
  }
  EXPECT_TRUE(empty && within_header && within_start);
}

TEST(Plan, TheSameSeedGivesTheSameCases) {
  // The bases differ in their size fields, and only the third is marked large.
  const std::vector<BaseStream> bases = {{"small", stream_of(), false}, {"other", stream_of(99), false},
                                         {"large", stream_of(7777), true}};
  constexpr uint64_t case_count = 60, large_count = 5;
  uint64_t large = 0;
  for (uint64_t index = 0; index < case_count; ++index) {
    const PlannedCase once = plan_case(42, index, case_count, large_count, bases);
    const PlannedCase again = plan_case(42, index, case_count, large_count, bases);
    EXPECT_EQ(once.base, again.base);
    EXPECT_EQ(once.kind, again.kind);
    EXPECT_EQ(once.damaged.bytes, again.damaged.bytes);
    // Kinds are dealt in rotation by index, so they do not depend on the seed.
    EXPECT_EQ(once.kind, all_damage_kinds[index % all_damage_kinds.size()]);
    if (bases[once.base].large) ++large;
  }
  // The number of large cases must be met exactly, not just on average.
  EXPECT_EQ(large, large_count);

  uint64_t differ = 0;
  for (uint64_t index = 0; index < case_count; ++index) {
    // Each comparison adds 1 or 0. More than half must differ, not all, since two seeds can happen
    // to make the same damage, such as a cut to the same length.
    differ += plan_case(42, index, case_count, large_count, bases).damaged.bytes !=
              plan_case(43, index, case_count, large_count, bases).damaged.bytes;
  }
  EXPECT_GT(differ, case_count / 2);
}

}  // namespace
}  // namespace tavrine::reliability

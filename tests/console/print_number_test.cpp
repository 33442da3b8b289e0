/*
 * Checks print_number, which writes one number as a padded field into a caller's buffer and
 * returns the field's length. Every table row gives the call's arguments and the exact field
 * expected; one parameterized test makes the call on a buffer filled with a marker and checks the
 * length, the field and the untouched bytes behind it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace {

struct NumberCase {
  uint32_t value;
  int32_t base;
  // Puts a minus sign before value, which is already the magnitude: 42 gives "-42", and 0 gives
  // "-0".
  bool negative;
  // A minimum that counts the sign. A longer number is never cut, and zero or a negative width
  // adds no padding.
  int32_t width;
  // Pads on the right with spaces even when pad is '0', since zeros there would change the number.
  bool left_justify;
  char pad;
  bool upper_case;
  std::string field;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << "value 0x" << std::hex << c.value << std::dec << " base " << c.base << " neg "
      << c.negative << " width " << c.width << " left " << c.left_justify << " pad '" << c.pad
      << "' upper " << c.upper_case << " -> [" << c.field << "]";
}

class PrintNumber : public testing::TestWithParam<NumberCase> {};

// The buffer is filled with a marker first: the field must cover exactly its own length, and
// every byte behind it must keep the marker (no terminator, nothing beyond).
TEST_P(PrintNumber, WritesExactlyTheFieldAndReturnsItsLength) {
  const NumberCase& c = GetParam();
  // Must not occur in any expected field, or a stray write could pass for untouched buffer. Digits
  // end at F, so Z is free.
  constexpr char marker = 'Z';
  // Larger than the widest field in the tables, 256 bytes, which leaves at least 44 marker bytes
  // to check.
  std::array<char, 300> buffer;
  buffer.fill(marker);

  const int32_t length = print_number(buffer.data(), c.value, c.base, c.negative, c.width,
                                      c.left_justify, c.pad, c.upper_case);

  // Stops here on a mismatch, because the next checks use length to index the buffer.
  ASSERT_EQ(length, static_cast<int32_t>(c.field.size()));
  EXPECT_EQ(std::string(buffer.data(), length), c.field);
  EXPECT_EQ(std::string(buffer.begin() + length, buffer.end()),
            std::string(buffer.size() - length, marker));
}

const std::string ones32(32, '1');

// Zero padding goes between the sign and the digits: -42 in width 6 is "-00042" and in width 4
// "-042", while widths 3 and 2 both give "-42". For 0x80000000 in width 14, the sign and ten
// digits leave room for three zeros.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, PrintNumber, testing::Values(
    NumberCase{42, 10, false, 0, false, ' ', false, "42"},
    NumberCase{0, 10, false, 0, false, ' ', false, "0"},
    NumberCase{42, 10, true, 0, false, ' ', false, "-42"},
    NumberCase{42, 10, false, 6, false, ' ', false, "    42"},
    NumberCase{42, 10, false, 6, false, '0', false, "000042"},
    NumberCase{42, 10, true, 6, false, ' ', false, "   -42"},
    NumberCase{42, 10, true, 6, false, '0', false, "-00042"},
    NumberCase{42, 10, false, 6, true, ' ', false, "42    "},
    NumberCase{42, 10, false, 6, true, '0', false, "42    "},
    NumberCase{42, 10, true, 6, true, ' ', false, "-42   "},
    NumberCase{42, 10, true, 6, true, '0', false, "-42   "},
    NumberCase{42, 10, true, 4, false, '0', false, "-042"},
    NumberCase{42, 10, true, 3, false, '0', false, "-42"},
    NumberCase{42, 10, true, 2, false, '0', false, "-42"},
    NumberCase{42, 10, false, -5, true, ' ', false, "42"},
    NumberCase{42, 10, true, -1, false, '0', false, "-42"},
    NumberCase{0x80000000, 10, true, 0, false, ' ', false, "-2147483648"},
    NumberCase{0x80000000, 10, true, 14, false, '0', false, "-0002147483648"},
    NumberCase{0xFFFFFFFF, 10, false, 0, false, ' ', false, "4294967295"},
    NumberCase{0xFFFFFFFF, 8, false, 0, false, ' ', false, "37777777777"},
    NumberCase{255, 8, false, 0, false, ' ', false, "377"},
    NumberCase{5, 2, false, 8, false, '0', false, "00000101"},
    NumberCase{0xFFFFFFFF, 2, false, 0, false, ' ', false, ones32},
    NumberCase{0x80001000, 16, false, 8, false, '0', false, "80001000"},
    NumberCase{0xABC, 16, false, 0, false, ' ', false, "abc"},
    NumberCase{0xABC, 16, false, 5, false, '0', true, "00ABC"},
    NumberCase{0xE1, 16, false, 4, false, '0', true, "00E1"},
    NumberCase{0xE1, 16, false, 4, true, '0', true, "E1  "},
    NumberCase{0xE1, 10, false, 0, false, ' ', true, "225"},
    NumberCase{0, 10, true, 0, false, ' ', false, "-0"}));

// At width 256 a single digit takes 255 pad characters, or 254 when a sign is present.
INSTANTIATE_TEST_SUITE_P(EdgeCases, PrintNumber, testing::Values(
    NumberCase{0, 2, false, 0, false, ' ', false, "0"},
    NumberCase{0, 16, false, 0, false, ' ', false, "0"},
    NumberCase{0xFFFFFFFF, 16, false, 0, false, ' ', true, "FFFFFFFF"},
    NumberCase{0xFEDCBA98, 16, false, 0, false, ' ', false, "fedcba98"},
    NumberCase{7, 10, false, 256, false, ' ', false, std::string(255, ' ') + "7"},
    NumberCase{7, 10, true, 256, false, '0', false, "-" + std::string(254, '0') + "7"},
    NumberCase{7, 10, true, 256, true, ' ', false, "-7" + std::string(254, ' ')}));

}  // namespace

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "tests/console/console_tables.h"

namespace console_tables {
void PrintTo(const NumberRow& c, std::ostream* os) {
  *os << "value 0x" << std::hex << c.value << std::dec << " base " << c.base << " neg "
      << c.negative << " width " << c.width << " left " << c.left_justify << " pad '" << c.pad
      << "' upper " << c.upper_case << " -> [" << std::string(c.field.bytes, c.field.size) << "]";
}
}  // namespace console_tables

namespace {

using console_tables::NumberRow;

class PrintNumber : public testing::TestWithParam<NumberRow> {};

// The buffer is filled with a marker first: the field must cover exactly its own length, and
// every byte behind it must keep the marker (no terminator, nothing beyond).
TEST_P(PrintNumber, WritesExactlyTheFieldAndReturnsItsLength) {
  const NumberRow& c = GetParam();
  constexpr char marker = 'Z';
  std::array<char, 300> buffer;
  buffer.fill(marker);

  const int32_t length = print_number(buffer.data(), c.value, c.base, c.negative, c.width,
                                      c.left_justify, c.pad, c.upper_case);

  ASSERT_EQ(length, c.field.size);
  EXPECT_EQ(std::string(buffer.data(), length), std::string(c.field.bytes, c.field.size));
  EXPECT_EQ(std::string(buffer.begin() + length, buffer.end()),
            std::string(buffer.size() - length, marker));
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, PrintNumber, testing::ValuesIn(console_tables::number_worked_examples));
INSTANTIATE_TEST_SUITE_P(EdgeCases, PrintNumber, testing::ValuesIn(console_tables::number_edge_cases));

}  // namespace

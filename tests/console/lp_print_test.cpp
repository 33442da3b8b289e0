#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/host/board_double.h"
#include "tests/console/console_tables.h"

namespace console_tables {
void PrintTo(const FormatRow& row, std::ostream* os) {
  const std::string format(row.format.bytes, row.format.size);
  *os << '"' << (format.size() > 40 ? format.substr(0, 40) + "..." : format) << '"';
}
}  // namespace console_tables

namespace {

using console_tables::FormatRow;

class LpPrint : public testing::TestWithParam<FormatRow> {
 protected:
  void SetUp() override { board_double::reset(); }

  // Runs the row and returns whether the board halted.
  bool run(const FormatRow& row) {
    std::vector<uint32_t> words;
    for (int i = 0; i < row.argument_count; ++i) {
      const console_tables::Argument& a = row.arguments[i];
      words.push_back(a.string.bytes ? board_double::register_string(std::string(a.string.bytes, a.string.size))
                                     : a.word);
    }
    words.push_back(0);  // keeps data() valid for a format that takes no word
    try {
      lp_Print(row.format.bytes, words.data());
    } catch (const board_double::Halted&) {
      return true;
    }
    return false;
  }
};

TEST_P(LpPrint, SendsTheFormattedText) {
  const FormatRow& row = GetParam();
  const bool halted = run(row);
  EXPECT_EQ(halted, row.halts);
  const console_tables::Text uart = row.uart.bytes ? row.uart : row.written;
  EXPECT_EQ(board_double::transmitted(),
            std::string(uart.bytes, uart.size) + (row.halts ? console_tables::fatal_message : ""));
}

INSTANTIATE_TEST_SUITE_P(EdgeCaseTable, LpPrint, testing::ValuesIn(console_tables::format_edge_cases));
INSTANTIATE_TEST_SUITE_P(FurtherCases, LpPrint, testing::ValuesIn(console_tables::format_further_cases));

// On the host console_printf packs its arguments into the word array that lp_Print reads.
TEST(ConsolePrintf, HandsItsArgumentsToTheFormatterInOrder) {
  board_double::reset();
  const uint32_t k = board_double::register_string("k");
  console_printf("%s=%x;%c%c %d %u", k, 0xFFu, 'o', 'k', -5, uintptr_t{0x80001000});
  EXPECT_EQ(board_double::transmitted(), "k=ff;ok -5 2147487744");
}

}  // namespace

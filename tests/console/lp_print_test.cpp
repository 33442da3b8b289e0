#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "host/hex.h"
#include "platform/host/board_double.h"
#include "tests/console/console_tables.h"

namespace console_tables {
namespace {

// Quoted, other bytes than printable ASCII as \xNN, and cut short with its length when long: the
// case's name in the test list, which one line of plain text must hold.
std::string shown(Text text) {
  constexpr int32_t longest_shown = 16;  // enough to tell the cases apart, with the length
  std::string quoted = "\"";
  for (int32_t i = 0; i < text.size && i < longest_shown; ++i) {
    const auto byte = static_cast<unsigned char>(text.bytes[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += static_cast<char>(byte);
    } else {
      quoted += "\\x" + tavrine::host::hex_digits(byte, 2);
    }
  }
  quoted += "\"";
  if (text.size > longest_shown) quoted += "... (" + std::to_string(text.size) + " bytes)";
  return quoted;
}

}  // namespace

// The format and its arguments, which together tell the cases apart.
void PrintTo(const FormatRow& row, std::ostream* os) {
  *os << shown(row.format);
  for (int i = 0; i < row.argument_count; ++i) {
    const Argument& a = row.arguments[i];
    if (a.string.bytes) {
      *os << ' ' << shown(a.string);
    } else {
      *os << ' ' << tavrine::host::hex(a.word);
    }
  }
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
  // The arguments differ in C type, yet each must fill exactly one word, or every later conversion
  // would read the wrong one. The last, 0x80001000, prints as 2147487744 because %u takes the word
  // as unsigned.
  console_printf("%s=%x;%c%c %d %u", k, 0xFFu, 'o', 'k', -5, uintptr_t{0x80001000});
  EXPECT_EQ(board_double::transmitted(), "k=ff;ok -5 2147487744");
}

}  // namespace

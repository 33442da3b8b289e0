/*
 * Feeds the shared byte table to console_write on the host and compares the words that the board
 * double records for the transmit holding register. That record outlives a call, so it is reset
 * before each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "platform/host/board_double.h"
#include "tests/console/console_tables.h"

namespace console_tables {
void PrintTo(const ByteRow& row, std::ostream* os) {
  *os << "length " << row.length << ", bytes";
  // Going through unsigned char makes byte 0xE9 print as e9; a signed char widened directly would
  // print as ffffffe9.
  for (int32_t i = 0; row.bytes.bytes && i < row.bytes.size; ++i)
    *os << ' ' << std::hex << static_cast<int>(static_cast<unsigned char>(row.bytes.bytes[i]));
}
}  // namespace console_tables

namespace {

using console_tables::ByteRow;

class ConsoleWrite : public testing::TestWithParam<ByteRow> {
 protected:
  void SetUp() override { board_double::reset(); }
};

TEST_P(ConsoleWrite, SendsTheBytesWithACarriageReturnAfterEachLineFeed) {
  const ByteRow& row = GetParam();
  console_write(0, row.bytes.bytes, row.length);
  // thr_count bounds the comparison, since unused places in thr_words are zero and a sent NUL is
  // zero too: "A\0" expects two words, 0x41 and 0x00.
  EXPECT_EQ(board_double::thr_words(), std::vector<uint32_t>(row.thr_words, row.thr_words + row.thr_count));
  // This also covers the lone NUL of length 1, not just lengths of 0 or below.
  if (row.thr_count == 0) {
    EXPECT_TRUE(board_double::uart_events().empty()) << "the UART is not even looked at";
  }
}

INSTANTIATE_TEST_SUITE_P(ByteTable, ConsoleWrite, testing::ValuesIn(console_tables::byte_rows));

// A length of 0 or below sends nothing and does not read the buffer: a null address would crash.
TEST(ConsoleWriteNothing, ForALengthOfZeroOrBelowTheBufferIsNotRead) {
  for (int32_t length : {0, -1, INT32_MIN}) {
    // Without a reset here, events from one length would also fail the lengths after it.
    board_double::reset();
    console_write(0, nullptr, length);
    EXPECT_TRUE(board_double::uart_events().empty()) << "length " << length;
  }
}

}  // namespace

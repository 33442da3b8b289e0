#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/host/board_double.h"

namespace {

struct WriteCase {
  std::string bytes;
  int32_t length;
  std::vector<uint32_t> thr_words;  // every word written to the holding register, in order
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << "length " << c.length << ", bytes";
  for (unsigned char b : c.bytes) *os << ' ' << std::hex << static_cast<int>(b);
}

class ConsoleWrite : public testing::TestWithParam<WriteCase> {
 protected:
  void SetUp() override { board_double::reset(); }
};

TEST_P(ConsoleWrite, SendsTheBytesWithACarriageReturnAfterEachLineFeed) {
  const WriteCase& c = GetParam();
  console_write(0, c.bytes.data(), c.length);
  EXPECT_EQ(board_double::thr_words(), c.thr_words);
}

using namespace std::string_literals;

// Bytes 0x80 to 0xFF arrive sign-extended; the added carriage return is a plain 0x0D.
INSTANTIATE_TEST_SUITE_P(ByteTable, ConsoleWrite, testing::Values(
    WriteCase{"ab\n", 3, {0x61, 0x62, 0x0A, 0x0D}},
    WriteCase{"\n\n", 2, {0x0A, 0x0D, 0x0A, 0x0D}},
    WriteCase{"\r\n", 2, {0x0D, 0x0A, 0x0D}},
    WriteCase{"\n", 1, {0x0A, 0x0D}},
    WriteCase{"Q", 1, {0x51}},
    WriteCase{"\0"s, 1, {}},
    WriteCase{"\0\0"s, 2, {0x00, 0x00}},
    WriteCase{"A\0"s, 2, {0x41, 0x00}},
    WriteCase{"\xE9", 1, {0xFFFFFFE9}},
    WriteCase{"\x8A" "\x7F", 2, {0xFFFFFF8A, 0x7F}},
    WriteCase{"done!\n", 6, {0x64, 0x6F, 0x6E, 0x65, 0x21, 0x0A, 0x0D}},
    WriteCase{"abc", 2, {0x61, 0x62}}));

// A length of 0 or below sends nothing and does not read the buffer: a null address would crash.
TEST(ConsoleWriteNothing, ForALengthOfZeroOrBelowTheBufferIsNotRead) {
  for (int32_t length : {0, -1, INT32_MIN}) {
    board_double::reset();
    console_write(0, nullptr, length);
    EXPECT_TRUE(board_double::uart_events().empty()) << "length " << length;
  }
}

}  // namespace

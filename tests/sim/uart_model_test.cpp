// The UART model on its own: the line status the transmitter shows, and the protocol violations.
#include "sim/uart_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/memory_map.h"

namespace tavrine::testing {
namespace {

using sim::UartModel;
using sim::UartTiming;
using ::testing::HasSubstr;

constexpr uint32_t thr = TAVRINE_UART_THR_OFFSET;
constexpr uint32_t lsr = TAVRINE_UART_LSR_OFFSET;
// Bits 5 and 6 together, 0x60: nothing waiting and nothing being sent.
constexpr uint32_t lsr_empty = TAVRINE_UART_LSR_TEMT | TAVRINE_UART_LSR_THRE;

// Reading LSR is what moves the model's transmitter forward, so each call uses up busy reads and
// the count matters. The reads are 4 bytes wide because narrower ones are recorded as violations.
std::vector<uint32_t> lsr_reads(UartModel& uart, int count) {
  std::vector<uint32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(uart.read(lsr, 4));
  return values;
}

// Polls LSR the way the loader does (bit 6) until the transmitter is empty.
void wait_empty(UartModel& uart) {
  // Ends because each read brings the transmitter closer to empty: with 4 busy reads left, the
  // fifth read shows bit 6.
  while (!(uart.read(lsr, 4) & TAVRINE_UART_LSR_TEMT)) {
  }
}

// A number of busy reads and the LSR values that must follow a write. The first half, rounded up,
// shows 0x00 and the rest 0x20: 3 busy reads give 0x00, 0x00, 0x20, then empty.
struct LineStatusCase {
  uint32_t busy_reads;
  std::vector<uint32_t> reads_after_write;
};

void PrintTo(const LineStatusCase& timing, std::ostream* out) { *out << timing.busy_reads << " busy reads"; }

class LineStatusAfterWrite : public ::testing::TestWithParam<LineStatusCase> {};

// The holding register empties half-way (bit 5), the transmitter at the end (bit 6).
TEST_P(LineStatusAfterWrite, ShowsHoldingRegisterThenTransmitterEmpty) {
  UartModel uart(UartTiming{GetParam().busy_reads, 0});
  EXPECT_EQ(uart.read(lsr, 4), lsr_empty);
  uart.write(thr, 4, 'x');
  // The length of the expected list sets how many reads are made. The row for 3 asks for one more
  // than needed, to show that the status stays empty.
  EXPECT_EQ(lsr_reads(uart, static_cast<int>(GetParam().reads_after_write.size())),
            GetParam().reads_after_write);
  EXPECT_TRUE(uart.violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Timing, LineStatusAfterWrite,
                         ::testing::Values(LineStatusCase{0, {lsr_empty}},
                                           LineStatusCase{1, {0x00, lsr_empty}},
                                           LineStatusCase{2, {0x00, 0x20, lsr_empty}},
                                           LineStatusCase{3, {0x00, 0x00, 0x20, lsr_empty, lsr_empty}},
                                           LineStatusCase{4, {0x00, 0x00, 0x20, 0x20, lsr_empty}}),
                         [](const auto& info) { return "BusyFor" + std::to_string(info.param.busy_reads); });

TEST(UartModel, CorrectWaitsBreakNoRuleAndKeepEveryWord) {
  // The first wait in the loop sits out the 6 reads from power-on; later characters take 4 each.
  // The wait after each write leaves the transmitter idle for check_idle_at.
  UartModel uart(UartTiming{4, 6});
  std::vector<uint8_t> sunk;
  uart.set_console_sink([&](uint8_t byte) { sunk.push_back(byte); });
  for (uint32_t word : {0x41u, 0x0Au, 0xFFFFFFE9u}) {
    wait_empty(uart);
    uart.write(thr, 4, word);
    wait_empty(uart);
  }
  uart.check_idle_at("halt");
  EXPECT_TRUE(uart.violations().empty());
  // The console and its sink take the low byte, 0xE9, while thr_words keeps the word as written,
  // 0xFFFFFFE9.
  EXPECT_EQ(uart.console(), (std::vector<uint8_t>{0x41, 0x0A, 0xE9}));
  EXPECT_EQ(sunk, uart.console());
  EXPECT_EQ(uart.thr_words(), (std::vector<uint32_t>{0x41, 0x0A, 0xFFFFFFE9}));
}

TEST(UartModel, BusyAtPowerOnUntilItsReadsHavePassed) {
  UartModel waits(UartTiming{2, 3});
  // The power-on period follows the same halving as a write: 3 busy reads show 0x00 twice and 0x20
  // once.
  EXPECT_EQ(lsr_reads(waits, 4), (std::vector<uint32_t>{0x00, 0x00, 0x20, lsr_empty}));

  UartModel hurries(UartTiming{2, 3});
  hurries.write(thr, 4, 'a');
  ASSERT_EQ(hurries.violations().size(), 1u);
  EXPECT_THAT(hurries.violations()[0], HasSubstr("while the transmitter was still sending"));
}

// Bit 5 comes before bit 6: a writer that polls the wrong bit writes too early.
TEST(UartModel, PollingHoldingRegisterEmptyIsTooEarly) {
  UartModel uart(UartTiming{4, 0});
  uart.write(thr, 4, 'a');
  // With 4 busy reads, bit 5 shows on the third while 'a' (0x61) is still going out, so writing
  // 'b' (0x62) now breaks the rule.
  while (!(uart.read(lsr, 4) & TAVRINE_UART_LSR_THRE)) {
  }
  uart.write(thr, 4, 'b');
  ASSERT_EQ(uart.violations().size(), 1u);
  EXPECT_THAT(uart.violations()[0], HasSubstr("THR write of 0x00000062"));
  EXPECT_THAT(uart.violations()[0], HasSubstr("0x61"));
}

TEST(UartModel, RecordsNarrowAccessesAndOtherRegisters) {
  // With no busy time, none of the accesses below can also count as an early write, so each one
  // adds exactly one violation.
  UartModel uart(UartTiming{0, 0});
  uart.write(thr, 1, 'a');
  uart.read(lsr, 2);
  // A register the model lacks reads as 0 besides being recorded.
  EXPECT_EQ(uart.read(0x10, 4), 0u);
  uart.write(0x0C, 4, 0x83);
  uart.read(thr, 4);
  const std::vector<std::string> violations = uart.violations();
  ASSERT_EQ(violations.size(), 5u);
  EXPECT_THAT(violations[0], HasSubstr("8-bit write of 0x00000061 to UART offset 0x00 (THR)"));
  EXPECT_THAT(violations[1], HasSubstr("16-bit read of UART offset 0x14 (LSR)"));
  EXPECT_THAT(violations[2], HasSubstr("32-bit read of UART offset 0x10"));
  EXPECT_THAT(violations[3], HasSubstr("write of 0x00000083 to UART offset 0x0C"));
  EXPECT_THAT(violations[4], HasSubstr("read of UART offset 0x00 (THR)"));
  // The narrow THR write still sends its byte; the write to another register sends nothing.
  EXPECT_EQ(uart.console(), std::vector<uint8_t>{'a'});
}

TEST(UartModel, StopWithACharacterStillGoingOut) {
  UartModel left(UartTiming{3, 0});
  left.write(thr, 4, 'z');
  // Uses up one of the three busy reads, so 'z' (0x7A) is still going out at the stop.
  left.read(lsr, 4);
  left.check_idle_at("kernel entry");
  ASSERT_EQ(left.violations().size(), 1u);
  EXPECT_THAT(left.violations()[0], HasSubstr("kernel entry while the transmitter was still sending 0x7A"));

  UartModel waited(UartTiming{3, 0});
  waited.write(thr, 4, 'z');
  wait_empty(waited);
  waited.check_idle_at("kernel entry");
  EXPECT_TRUE(waited.violations().empty());

  // Busy from power-on with nothing written by the program is not its fault.
  UartModel untouched(UartTiming{3, 5});
  untouched.check_idle_at("halt");
  EXPECT_TRUE(untouched.violations().empty());
}

TEST(UartModel, ListsAFewViolationsAndCountsTheRest) {
  UartModel uart(UartTiming{4, 0});
  // No LSR read happens in between, so the transmitter stays busy after the first write and the
  // other 99 each break the rule. The list holds max_listed of them plus one line with the number
  // left out.
  for (int i = 0; i < 100; ++i) uart.write(thr, 4, 'a');
  const std::vector<std::string> violations = uart.violations();
  ASSERT_EQ(violations.size(), UartModel::max_listed + 1);
  EXPECT_EQ(violations.back(), "... and " + std::to_string(99 - UartModel::max_listed) + " more violations");
  // The limit applies to the list of violations; all the bytes still reach the console.
  EXPECT_EQ(uart.console().size(), 100u);
}

}  // namespace
}  // namespace tavrine::testing

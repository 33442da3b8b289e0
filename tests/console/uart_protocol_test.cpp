#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "platform/host/board_double.h"

namespace {

using board_double::UartAccess;
using board_double::UartEvent;

// With a transmitter that is busy at the start and for a few reads after every character, no
// character may be written while it is busy, and every call that sent something must end on a
// read that shows it empty, after its last character.
TEST(UartProtocol, WritesOnlyToAnEmptyTransmitterAndReturnsOnlyWhenItIsEmptyAgain) {
  board_double::reset({.busy_reads_at_start = 5, .busy_reads_after_write = 3});
  const uint32_t name = board_double::register_string("sim\n");

  const auto expect_ends_empty = [](const char* call) {
    const std::vector<UartEvent>& events = board_double::uart_events();
    ASSERT_FALSE(events.empty()) << call;
    const UartEvent& last = events.back();
    EXPECT_EQ(last.access, UartAccess::lsr_read) << call;
    EXPECT_FALSE(last.while_busy) << call;
  };

  console_putc('>');
  expect_ends_empty("console_putc");
  console_write(0, "ab\n", 3);
  expect_ends_empty("console_write");
  console_printf("[%4d|%s]", 42, name);
  expect_ends_empty("console_printf");

  EXPECT_EQ(board_double::transmitted(), ">ab\n\r[  42|sim\n\r]");
  EXPECT_EQ(board_double::busy_writes(), 0u);
}

}  // namespace

// What the console test program records on the board: every console_write call the console makes
// (through the linker's --wrap=console_write) and the result of a print_number call. The host
// test reads it back from the board's RAM; both sides compile this header, so the layout is one.
#pragma once

#include <stdint.h>

namespace console_tables {

inline constexpr int max_logged_calls = 64;
inline constexpr int max_logged_bytes = 256;  // no literal run or field of lp_Print is longer
inline constexpr int number_field_room = 300;
// Fills the number field before print_number writes it: what is still there was not written.
inline constexpr char number_field_marker = 'Z';

struct LoggedCall {
  uint32_t opaque;  // the first argument, never read by console_write
  uint32_t bytes;   // the address given
  int32_t length;
  char copy[max_logged_bytes];  // the first min(length, 256) bytes, when length > 0
};

struct CallLog {
  uint32_t format;  // the address of the format the row hands to console_printf
  uint32_t call_count;
  LoggedCall calls[max_logged_calls];
  int32_t number_length;
  char number_field[number_field_room];
};

static_assert(sizeof(LoggedCall) == 12 + max_logged_bytes);
static_assert(sizeof(CallLog) == 8 + max_logged_calls * sizeof(LoggedCall) + 4 + number_field_room);

}  // namespace console_tables

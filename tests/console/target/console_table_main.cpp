// The console test program: runs one row of the console's tables (tests/console/console_tables.h)
// through the console's own objects, as the loader links them, and records every console_write
// call in the call log. Entered by console_table_entry.S with the table in a0 and the row in a1.
#include "console/console.h"
#include "tests/console/console_tables.h"
#include "tests/console/target/call_log.h"

using namespace console_tables;

extern "C" {
// Placed by the linker script above the program, in RAM that the board fills with zeros.
extern CallLog call_log;

void __real_console_write(uint32_t opaque, const char* bytes, int32_t length);

void __wrap_console_write(uint32_t opaque, const char* bytes, int32_t length) {
  if (call_log.call_count < max_logged_calls) {
    LoggedCall& call = call_log.calls[call_log.call_count];
    call.opaque = opaque;
    call.bytes = reinterpret_cast<uint32_t>(bytes);
    call.length = length;
    for (int32_t i = 0; i < length && i < max_logged_bytes; ++i) call.copy[i] = bytes[i];
  }
  ++call_log.call_count;
  __real_console_write(opaque, bytes, length);
}
}

namespace {

// The words of the row as they travel: numbers as they are, strings as their addresses. Each
// count is its own call, so that console_printf gets exactly the row's words.
void print_row(const FormatRow& row) {
  uint32_t w[max_arguments];
  for (int i = 0; i < row.argument_count; ++i) {
    const Argument& a = row.arguments[i];
    w[i] = a.string.bytes != nullptr ? reinterpret_cast<uint32_t>(a.string.bytes) : a.word;
  }
  const char* const f = row.format.bytes;
  call_log.format = reinterpret_cast<uint32_t>(f);
  switch (row.argument_count) {
    case 0: console_printf(f); break;
    case 1: console_printf(f, w[0]); break;
    case 2: console_printf(f, w[0], w[1]); break;
    case 3: console_printf(f, w[0], w[1], w[2]); break;
    case 4: console_printf(f, w[0], w[1], w[2], w[3]); break;
    case 5: console_printf(f, w[0], w[1], w[2], w[3], w[4]); break;
    case 6: console_printf(f, w[0], w[1], w[2], w[3], w[4], w[5]); break;
  }
}

void number_row(const NumberRow& row) {
  for (char& byte : call_log.number_field) byte = number_field_marker;
  call_log.number_length = print_number(call_log.number_field, row.value, row.base, row.negative, row.width,
                                        row.left_justify, row.pad, row.upper_case);
}

template <typename Row, size_t n>
const Row* at(const Row (&rows)[n], uint32_t index) {
  return index < n ? &rows[index] : nullptr;
}

}  // namespace

extern "C" void console_table_main(uint32_t table, uint32_t index) {
  switch (table) {
    case table_bytes:
      if (const ByteRow* row = at(byte_rows, index)) console_write(0, row->bytes.bytes, row->length);
      break;
    case table_number_worked_examples:
      if (const NumberRow* row = at(number_worked_examples, index)) number_row(*row);
      break;
    case table_number_edge_cases:
      if (const NumberRow* row = at(number_edge_cases, index)) number_row(*row);
      break;
    case table_format_edge_cases:
      if (const FormatRow* row = at(format_edge_cases, index)) print_row(*row);
      break;
    case table_format_further_cases:
      if (const FormatRow* row = at(format_further_cases, index)) print_row(*row);
      break;
  }
}

// The console's tables on the MIPS build: the console test program (tests/console/target), which
// links the console's own objects as the loader does, runs one row per boot on the simulated
// board, whose transmitter is busy at power-on and slow after every character. The board shows
// what the UART received and how; the program's call log shows every console_write call:
// literal runs straight from the format (empty ones with length 0), fields from the formatter's
// buffer on the stack, 0 as the first argument, and the end mark from its own 4 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "host/symbols.h"
#include "platform/memory_map.h"
#include "sim/simulator.h"
#include "tests/console/console_tables.h"
#include "tests/console/target/call_log.h"

namespace console_tables {

void PrintTo(const ByteRow& row, std::ostream* os) { *os << "length " << row.length; }
void PrintTo(const NumberRow& row, std::ostream* os) {
  *os << "value " << row.value << " base " << row.base << " width " << row.width << " -> ["
      << std::string(row.field.bytes, row.field.size) << "]";
}
void PrintTo(const FormatRow& row, std::ostream* os) {
  const std::string format(row.format.bytes, row.format.size);
  *os << '"' << (format.size() > 40 ? format.substr(0, 40) + "..." : format) << '"';
}

namespace {

using tavrine::sim::Outcome;

const std::string program = TAVRINE_CONSOLE_TEST_PROGRAM_DIR "/console_table_program.elf";

std::string as_string(Text text) { return text.bytes ? std::string(text.bytes, text.size) : std::string(); }

const tavrine::host::SymbolTable& symbols() {
  static const auto table = tavrine::host::SymbolTable::read(program);
  return table;
}

// A symbol of the console's own, whose C++ name the compiler decorated: "end_mark" is
// _ZN12_GLOBAL__N_1L8end_markE.
const tavrine::host::Symbol& console_symbol(const std::string& decorated_end) {
  const auto& all = symbols().all();
  const auto found = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.name.ends_with(decorated_end); });
  if (found == all.end()) throw std::runtime_error(program + ": no symbol ending in " + decorated_end);
  return *found;
}

// A row runs some thousands of instructions (every character waits out the slow transmitter);
// one that runs away stops here.
constexpr uint64_t instruction_budget = 20'000'000;

struct BoardRun {
  tavrine::sim::Report report;
  CallLog log;
  std::vector<uint8_t> end_mark_bytes;  // the 4 bytes at the end mark, as the board holds them

  std::string console() const { return {report.console.begin(), report.console.end()}; }
  std::string copy(int call) const {
    const LoggedCall& c = log.calls[call];
    return std::string(c.copy, static_cast<size_t>(std::clamp(c.length, 0, max_logged_bytes)));
  }
};

BoardRun boot_row(Table table, uint32_t index) {
  tavrine::sim::BoardConfig config;
  config.boot_args = {table, index, 0, 0};
  config.uart = {.busy_reads_after_write = 5, .busy_reads_at_start = 9};
  config.max_instructions = instruction_budget;
  tavrine::sim::Simulator board(config);
  board.load_elf(program);
  BoardRun run{board.run(), {}, {}};
  const auto log = board.read_memory(symbols().address("call_log"), sizeof(CallLog));
  std::memcpy(&run.log, log.data(), sizeof(CallLog));
  run.end_mark_bytes = board.read_memory(console_symbol("L8end_markE").address, 4);
  return run;
}

// The run ended at the program's own halt, with the UART used as it must be: no character
// written while the transmitter was busy, none still going out at the end.
void expect_clean_end(const BoardRun& run) {
  EXPECT_EQ(run.report.outcome, Outcome::halted);
  EXPECT_EQ(run.report.state.pc, symbols().address("table_done")) << "the row did not end where the program halts";
  EXPECT_TRUE(run.report.uart_violations.empty()) << run.report.uart_violations.front();
}

// --- console_write ------------------------------------------------------------------------------

// Each row's index, which the program takes as its second boot argument.
template <typename Row, size_t n>
auto rows_of(const Row (&)[n]) {
  return ::testing::Range<uint32_t>(0, static_cast<uint32_t>(n));
}

class BytesOnBoard : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BytesOnBoard, SendsTheBytesWithACarriageReturnAfterEachLineFeed) {
  const ByteRow& row = byte_rows[GetParam()];
  SCOPED_TRACE(::testing::PrintToString(row));
  const BoardRun run = boot_row(table_bytes, GetParam());
  expect_clean_end(run);
  EXPECT_EQ(run.report.thr_words, std::vector<uint32_t>(row.thr_words, row.thr_words + row.thr_count));
}

INSTANTIATE_TEST_SUITE_P(ByteTable, BytesOnBoard, rows_of(byte_rows));

// --- print_number ---------------------------------------------------------------------------------

class NumberOnBoard : public ::testing::TestWithParam<uint32_t> {
 protected:
  void check(Table table, const NumberRow& row) {
    SCOPED_TRACE(::testing::PrintToString(row));
    const BoardRun run = boot_row(table, GetParam());
    expect_clean_end(run);
    ASSERT_EQ(run.log.number_length, row.field.size);
    const std::string field(run.log.number_field, number_field_room);
    EXPECT_EQ(field.substr(0, row.field.size), as_string(row.field));
    EXPECT_EQ(field.substr(row.field.size), std::string(number_field_room - row.field.size, number_field_marker))
        << "written beyond the field";
    EXPECT_TRUE(run.report.console.empty());
  }
};

class NumberWorkedExample : public NumberOnBoard {};
TEST_P(NumberWorkedExample, WritesExactlyTheFieldAndReturnsItsLength) {
  check(table_number_worked_examples, number_worked_examples[GetParam()]);
}
INSTANTIATE_TEST_SUITE_P(WorkedExamples, NumberWorkedExample, rows_of(number_worked_examples));

class NumberEdgeCase : public NumberOnBoard {};
TEST_P(NumberEdgeCase, WritesExactlyTheFieldAndReturnsItsLength) {
  check(table_number_edge_cases, number_edge_cases[GetParam()]);
}
INSTANTIATE_TEST_SUITE_P(EdgeCases, NumberEdgeCase, rows_of(number_edge_cases));

// --- lp_Print through console_printf --------------------------------------------------------------

// One console_write call as lp_Print must make it.
struct Literal {  // a run straight from the format
  int32_t offset;
  int32_t length;
};
struct Echo {  // the conversion character itself, from the format
  int32_t offset;
};
struct Field {  // from the field buffer
  std::string text;
};
struct EndMark {};
struct Fatal {};
using Call = std::variant<Literal, Echo, Field, EndMark, Fatal>;

struct CallTable {
  std::string format;
  std::string written;  // tells apart the rows of one format
  std::vector<Call> calls;
};

// The whole call sequence of some rows, each kind of call among them.
const std::vector<CallTable> call_tables = {
    {"", "", {Literal{0, 0}, EndMark{}}},
    {"%s=%x;%c%c", "k=ff;ok",
     {Literal{0, 0}, Field{"k"}, Literal{2, 1}, Field{"ff"}, Literal{5, 1}, Field{"o"}, Literal{8, 0}, Field{"k"},
      Literal{10, 0}, EndMark{}}},
    {"[%5%%d]", "[%3]", {Literal{0, 1}, Echo{3}, Literal{4, 0}, Field{"3"}, Literal{6, 1}, EndMark{}}},
    {"[%q%d]", "[q7]", {Literal{0, 1}, Echo{2}, Literal{3, 0}, Field{"7"}, Literal{5, 1}, EndMark{}}},
    {"[%c]", std::string("[\0]", 3), {Literal{0, 1}, Field{std::string(1, '\0')}, Literal{3, 1}, EndMark{}}},
    {"abc%-5", "abc", {Literal{0, 3}, Literal{6, 0}, EndMark{}}},
    {"[%257c]", "[", {Literal{0, 1}, Fatal{}}},
    {std::string(256, 'a'), std::string(256, 'a'), {Literal{0, 256}, EndMark{}}},
    {std::string(257, 'a'), "", {Fatal{}}},
};

class FormatOnBoard : public ::testing::TestWithParam<uint32_t> {
 protected:
  void check(Table table, const FormatRow& row) {
    SCOPED_TRACE(::testing::PrintToString(row));
    const BoardRun run = boot_row(table, GetParam());
    const std::string format = as_string(row.format);
    const uint32_t format_address = run.log.format;
    ASSERT_NE(format_address, 0u) << "the row did not run";

    EXPECT_TRUE(run.report.uart_violations.empty()) << run.report.uart_violations.front();
    EXPECT_EQ(run.report.outcome, Outcome::halted);
    const auto& fatal_stop = console_symbol("10fatal_stopEv");
    if (row.halts) {
      EXPECT_TRUE(run.report.state.pc >= fatal_stop.address && run.report.state.pc < fatal_stop.address + fatal_stop.size)
          << "the fatal stop halts in lp_Print's own loop";
    } else {
      EXPECT_EQ(run.report.state.pc, symbols().address("table_done"));
    }
    const std::string uart = row.uart.bytes ? as_string(row.uart) : as_string(row.written);
    EXPECT_EQ(run.console(), uart + (row.halts ? fatal_message : ""));

    const int count = static_cast<int>(run.log.call_count);
    ASSERT_GE(count, 1);
    ASSERT_LE(count, max_logged_calls);
    const LoggedCall& last = run.log.calls[count - 1];
    if (row.halts) {
      EXPECT_EQ(last.bytes, console_symbol("L13fatal_messageE").address);
      EXPECT_EQ(run.copy(count - 1), fatal_message);
    } else {
      EXPECT_EQ(last.bytes, console_symbol("L8end_markE").address) << "the format does not close with the end mark";
      EXPECT_EQ(last.length, 1);
    }

    // What was written, call by call: from the format, or from the one field buffer in the
    // program's stack.
    const uint32_t stack_top = symbols().address("console_table_stack_top");
    std::string written;
    std::optional<uint32_t> field_buffer;
    for (int i = 0; i < count - 1; ++i) {
      const LoggedCall& call = run.log.calls[i];
      SCOPED_TRACE("call " + std::to_string(i));
      EXPECT_EQ(call.opaque, 0u);
      const bool from_format = call.bytes >= format_address && call.bytes <= format_address + format.size();
      if (!from_format) {
        EXPECT_TRUE(call.bytes < stack_top && call.bytes >= stack_top - TAVRINE_STACK_SIZE) << "a field outside the stack";
        if (field_buffer) {
          EXPECT_EQ(call.bytes, *field_buffer) << "every field in the one buffer";
        }
        field_buffer = call.bytes;
      }
      written += run.copy(i);
    }
    EXPECT_EQ(last.opaque, 0u);
    EXPECT_EQ(written, as_string(row.written));

    // The first literal run starts at the format's first byte, also when it is empty.
    const int32_t first_run = static_cast<int32_t>(std::min(format.find('%'), format.size()));
    if (first_run <= 256) {
      EXPECT_EQ(run.log.calls[0].bytes, format_address);
      EXPECT_EQ(run.log.calls[0].length, first_run);
    }

    for (const auto& [call_format, call_written, calls] : call_tables) {
      if (call_format != format || call_written != as_string(row.written)) continue;
      ASSERT_EQ(count, static_cast<int>(calls.size()));
      for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("call " + std::to_string(i) + " of the call table");
        const LoggedCall& call = run.log.calls[i];
        if (const auto* literal = std::get_if<Literal>(&calls[i])) {
          EXPECT_EQ(call.bytes, format_address + literal->offset);
          EXPECT_EQ(call.length, literal->length);
        } else if (const auto* echo = std::get_if<Echo>(&calls[i])) {
          EXPECT_EQ(call.bytes, format_address + echo->offset);
          EXPECT_EQ(call.length, 1);
        } else if (const auto* field = std::get_if<Field>(&calls[i])) {
          EXPECT_EQ(call.bytes, field_buffer.value_or(0));
          EXPECT_EQ(run.copy(i), field->text);
        } else if (std::holds_alternative<EndMark>(calls[i])) {
          EXPECT_EQ(call.bytes, console_symbol("L8end_markE").address);
        } else {
          EXPECT_EQ(call.bytes, console_symbol("L13fatal_messageE").address);
        }
      }
    }
  }
};

class FormatEdgeCase : public FormatOnBoard {};
TEST_P(FormatEdgeCase, WritesTheTextThroughTheCallsItMust) {
  check(table_format_edge_cases, format_edge_cases[GetParam()]);
}
INSTANTIATE_TEST_SUITE_P(EdgeCaseTable, FormatEdgeCase, rows_of(format_edge_cases));

class FormatFurtherCase : public FormatOnBoard {};
TEST_P(FormatFurtherCase, WritesTheTextThroughTheCallsItMust) {
  check(table_format_further_cases, format_further_cases[GetParam()]);
}
INSTANTIATE_TEST_SUITE_P(FurtherCases, FormatFurtherCase, rows_of(format_further_cases));

// The end mark is a string of its own in the message area: its NUL and zero fill, 4 bytes that
// no other message shares.
TEST(EndMarkOnBoard, HasFourBytesOfItsOwn) {
  const auto& end_mark = console_symbol("L8end_markE");
  EXPECT_EQ(end_mark.address % 4, 0u);
  EXPECT_EQ(boot_row(table_format_further_cases, 0).end_mark_bytes, std::vector<uint8_t>(4, 0));
  for (const auto& symbol : symbols().all()) {
    if (&symbol == &end_mark || symbol.type == 'A') continue;
    EXPECT_FALSE(symbol.address > end_mark.address && symbol.address < end_mark.address + 4)
        << symbol.name << " lies within the end mark's 4 bytes";
  }
}

}  // namespace
}  // namespace console_tables

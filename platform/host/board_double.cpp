/*
 * Plays the board for host tests: the functions in namespace board change one shared State, which
 * the functions in board_double set up and query. A status read or a register write appends an
 * event, and a countdown links the two, since a write reloads it and busy reads use it up. Events
 * and strings pile up until reset, so a test that needs a clean record calls it first.
 */
#include "platform/host/board_double.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "platform/board.h"

namespace {

// Registered strings get words from here on, each rounded up to a word boundary like a string
// in the image; the base is far from the small numbers that tests also pass.
constexpr uint32_t first_string_word = 0x7F000000;

struct State {
  board_double::TransmitterTiming timing;
  unsigned busy_reads_left = 0;
  std::vector<board_double::UartEvent> events;
  std::map<uint32_t, std::string> strings;
  uint32_t next_string_word = first_string_word;
};

State& state() {
  static State instance;
  return instance;
}

}  // namespace

namespace board_double {

void reset(TransmitterTiming timing) {
  state() = State{};
  state().timing = timing;
  state().busy_reads_left = timing.busy_reads_at_start;
}

const std::vector<UartEvent>& uart_events() { return state().events; }

std::vector<uint32_t> thr_words() {
  std::vector<uint32_t> words;
  for (const UartEvent& event : state().events)
    if (event.access == UartAccess::thr_write) words.push_back(event.word);
  return words;
}

std::string transmitted() {
  std::string bytes;
  for (uint32_t word : thr_words()) bytes.push_back(static_cast<char>(word & 0xFF));
  return bytes;
}

unsigned busy_writes() {
  unsigned count = 0;
  for (const UartEvent& event : state().events)
    if (event.access == UartAccess::thr_write && event.while_busy) ++count;
  return count;
}

uint32_t register_string(const std::string& text) {
  const uint32_t word = state().next_string_word;
  state().strings.emplace(word, text);
  // Counts the NUL and rounds up to 4: "abc" takes 4 bytes, "abcd" takes 8. Even an empty string
  // takes 4, so no two registrations get the same word.
  state().next_string_word += static_cast<uint32_t>((text.size() + 1 + 3) & ~std::size_t{3});
  return word;
}

}  // namespace board_double

namespace board {

uint32_t uart_read_lsr() {
  State& s = state();
  // Judged before the countdown moves: with 2 left, two reads report busy and the third reports
  // empty.
  const bool busy = s.busy_reads_left > 0;
  if (busy) --s.busy_reads_left;
  const uint32_t lsr = busy ? TAVRINE_UART_LSR_THRE : TAVRINE_UART_LSR_THRE | TAVRINE_UART_LSR_TEMT;
  s.events.push_back({board_double::UartAccess::lsr_read, lsr, busy});
  return lsr;
}

void uart_write_thr(uint32_t word) {
  State& s = state();
  // Recorded before the countdown is reloaded, so the flag tells whether an earlier character was
  // still being sent, not this one.
  s.events.push_back({board_double::UartAccess::thr_write, word, s.busy_reads_left > 0});
  s.busy_reads_left = s.timing.busy_reads_after_write;
}

void halt() { throw board_double::Halted{}; }

const char* string_at(uint32_t word) {
  const auto found = state().strings.find(word);
  if (found == state().strings.end()) {
    char message[64];
    std::snprintf(message, sizeof message, "string_at: no string registered as 0x%08X", word);
    throw std::invalid_argument(message);
  }
  // Map entries do not move, so the pointer outlasts later registrations, but not a reset.
  return found->second.c_str();
}

}  // namespace board

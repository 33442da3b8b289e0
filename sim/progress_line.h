// The note that tells a person at a terminal that a long run goes on, "(tavrine-sim: running for
// 12 s, Ctrl-C stops it)", redrawn in place every second once the run has taken a second, and
// erased when it ends. Nothing is shown when the output is not a terminal. The board's console
// may share the terminal: the note is drawn right of the console's cursor, which stays where it
// was, and erased before the console's next byte, so that the two never mix.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace tavrine::sim {

// Invariant: shown_ exactly when the note is on the screen, right of the cursor; the console is
// at a line start when its last byte was a line feed or carriage return, or it has sent none.
class ProgressLine {
 public:
  // `fd` is where the line goes; `console_shares_it`: the console's bytes reach the same screen.
  ProgressLine(int fd, bool terminal, bool console_shares_it);

  // From any thread: redraws the note for a run that began at `started`, as it is at `now`.
  void update(std::chrono::steady_clock::time_point started, std::chrono::steady_clock::time_point now);
  // Before the console's byte goes out.
  void before_console(uint8_t byte);
  void erase();

 private:
  void erase_locked();

  const int fd_;
  const bool terminal_;
  const bool console_shares_it_;
  std::mutex mutex_;
  bool shown_ = false;
  bool console_at_line_start_ = true;
};

}  // namespace tavrine::sim

#include "sim/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace tavrine::sim {
namespace {

// A run shorter than this shows no line at all.
constexpr auto first_shown_after = std::chrono::seconds(1);
// VT100: save and restore the cursor, clear from it to the end of the line.
constexpr std::string_view save_cursor = "\0337";
constexpr std::string_view restore_cursor = "\0338";
constexpr std::string_view clear_to_end = "\033[K";

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a line nobody can see is no reason to end the run
    text.remove_prefix(static_cast<size_t>(put));
  }
}

}  // namespace

ProgressLine::ProgressLine(int fd, bool terminal, bool console_shares_it)
    : fd_(fd), terminal_(terminal), console_shares_it_(console_shares_it) {}

void ProgressLine::update(std::chrono::steady_clock::time_point started,
                          std::chrono::steady_clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (!terminal_ || now - started < first_shown_after) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - started).count();
  const std::string note = "(tavrine-sim: running for " + std::to_string(seconds) + " s, Ctrl-C stops it)";
  const bool after_text = console_shares_it_ && !console_at_line_start_;
  write_all(fd_, std::string(save_cursor) + std::string(clear_to_end) + (after_text ? " " : "") + note +
                     std::string(restore_cursor));
  shown_ = true;
}

void ProgressLine::before_console(uint8_t byte) {
  const std::lock_guard lock(mutex_);
  if (console_shares_it_) erase_locked();
  console_at_line_start_ = byte == '\n' || byte == '\r';
}

void ProgressLine::erase() {
  const std::lock_guard lock(mutex_);
  erase_locked();
}

void ProgressLine::erase_locked() {
  if (!shown_) return;
  write_all(fd_, clear_to_end);
  shown_ = false;
}

}  // namespace tavrine::sim

// The progress note: shown on a terminal once a run has taken a second, right of the cursor,
// which it leaves where it was; erased at the end and before the console's next byte; never
// shown when its output is not a terminal.
#include "sim/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace tavrine::testing {
namespace {

using sim::ProgressLine;
using std::chrono::milliseconds;

const std::string clear_to_end = "\033[K";
const std::string note_at_2s = "(tavrine-sim: running for 2 s, Ctrl-C stops it)";
// Saved cursor, the line cleared right of it, the note, the cursor back.
std::string drawn(const std::string& note) { return "\0337" + clear_to_end + note + "\0338"; }

// What a ProgressLine writes, through a pipe.
class Screen {
 public:
  Screen() {
    if (pipe2(fds_, O_NONBLOCK) != 0) throw std::runtime_error("no pipe");
  }
  ~Screen() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::string drain() {
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(fds_[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<size_t>(got));
    return text;
  }

 private:
  int fds_[2];
};

const auto started = std::chrono::steady_clock::time_point{};

TEST(ProgressLine, ShownAfterASecondOnATerminalAndErasedAtTheEnd) {
  Screen screen;
  ProgressLine progress(screen.fd(), true, false);
  progress.update(started, started + milliseconds(900));
  EXPECT_EQ(screen.drain(), "") << "a short run shows nothing";
  progress.update(started, started + milliseconds(2100));
  EXPECT_EQ(screen.drain(), drawn(note_at_2s));
  progress.before_console('x');
  EXPECT_EQ(screen.drain(), "") << "the console goes elsewhere";
  progress.erase();
  EXPECT_EQ(screen.drain(), clear_to_end);
  progress.erase();
  EXPECT_EQ(screen.drain(), "");
}

TEST(ProgressLine, NeverShownWhenNotATerminal) {
  Screen screen;
  ProgressLine progress(screen.fd(), false, false);
  progress.update(started, started + milliseconds(5000));
  progress.erase();
  EXPECT_EQ(screen.drain(), "");
}

TEST(ProgressLine, SharesTheScreenWithTheConsole) {
  Screen screen;
  ProgressLine progress(screen.fd(), true, true);
  progress.update(started, started + milliseconds(2100));
  EXPECT_EQ(screen.drain(), drawn(note_at_2s));
  progress.before_console('A');
  EXPECT_EQ(screen.drain(), clear_to_end) << "erased before the console writes";
  progress.before_console('B');
  EXPECT_EQ(screen.drain(), "");
  progress.update(started, started + milliseconds(2100));
  EXPECT_EQ(screen.drain(), drawn(" " + note_at_2s)) << "apart from the console's text";
  progress.before_console('\n');
  EXPECT_EQ(screen.drain(), clear_to_end);
  progress.update(started, started + milliseconds(2100));
  EXPECT_EQ(screen.drain(), drawn(note_at_2s));
}

}  // namespace
}  // namespace tavrine::testing

// A request from another thread to end a run at once: what tavrine-sim makes of SIGINT and
// SIGTERM. The request stays once made. A machine looks at it before each start of its
// processor; a processor that runs meanwhile is stopped through Unicorn's cross-thread stop,
// which ends the run at the end of the current translated block. Unicorn skips hooks from that
// stop to the block's end, so the last few instructions may miss a trace record or a watch hit:
// the run is cut short there anyway, and the report says so.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

namespace tavrine::sim {

class UnicornEngine;

// Invariant: engines_ holds the processors of the machines that exist, each once.
class RunInterruption {
 public:
  // From any thread but a signal handler. A stop that comes just as a processor starts can be
  // lost, so a caller repeats it until the run has ended.
  void request();
  bool requested() const { return requested_; }

  // A machine's processor, stopped by request() for as long as the object lives.
  class Watched {
   public:
    Watched(RunInterruption* interruption, UnicornEngine& engine);
    ~Watched();
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

   private:
    RunInterruption* interruption_;
    UnicornEngine& engine_;
  };

 private:
  std::atomic<bool> requested_{false};
  std::mutex mutex_;
  std::vector<UnicornEngine*> engines_;
};

}  // namespace tavrine::sim

// tavrine-sim's second thread while a board runs: SIGINT (Ctrl-C) and SIGTERM, blocked in every
// thread, are taken here and interrupt the run, which then ends and reports as interrupted; and
// the progress line is kept up to date. A signal handler could not stop Unicorn safely: this
// thread asks the board, as any thread may.
#pragma once

#include <thread>

namespace tavrine::sim {

class ProgressLine;
class Simulator;

// Blocks SIGINT and SIGTERM in the calling thread and in every thread it starts from then on:
// call it first in main(). A signal that comes while no supervisor runs waits.
void block_stop_signals();

class RunSupervisor {
 public:
  // Starts the thread; both must outlive the supervisor. Throws host::Error when the system
  // refuses what the thread needs.
  RunSupervisor(Simulator& board, ProgressLine& progress);
  // Ends the thread.
  ~RunSupervisor();
  RunSupervisor(const RunSupervisor&) = delete;
  RunSupervisor& operator=(const RunSupervisor&) = delete;

 private:
  void supervise();

  Simulator& board_;
  ProgressLine& progress_;
  const int signal_fd_;  // reads SIGINT and SIGTERM
  const int wake_fd_;    // written when the run is over
  std::thread thread_;
};

}  // namespace tavrine::sim

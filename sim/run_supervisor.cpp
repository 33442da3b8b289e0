#include "sim/run_supervisor.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "host/error.h"
#include "sim/progress_line.h"
#include "sim/simulator.h"

namespace tavrine::sim {
namespace {

// How often the thread looks up without being woken: often enough for a prompt stop, seldom
// enough to cost nothing.
constexpr int tick_milliseconds = 100;

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

int open_descriptor(int fd, const char* what) {
  if (fd < 0) throw host::Error(std::string("cannot make ") + what + ": " + host::system_error_text(errno));
  return fd;
}

}  // namespace

void block_stop_signals() {
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

RunSupervisor::RunSupervisor(Simulator& board, ProgressLine& progress)
    : board_(board),
      progress_(progress),
      signal_fd_(open_descriptor(
          [] {
            const sigset_t signals = stop_signals();
            return signalfd(-1, &signals, SFD_CLOEXEC);
          }(),
          "a descriptor for SIGINT and SIGTERM")),
      wake_fd_(open_descriptor(eventfd(0, EFD_CLOEXEC), "an event descriptor")),
      thread_(&RunSupervisor::supervise, this) {}

RunSupervisor::~RunSupervisor() {
  const uint64_t one = 1;
  while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
  close(wake_fd_);
  close(signal_fd_);
}

void RunSupervisor::supervise() {
  const auto started = std::chrono::steady_clock::now();
  bool interrupted = false;
  for (;;) {
    pollfd ready[] = {{signal_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(ready, 2, tick_milliseconds) < 0 && errno != EINTR) return;
    if (ready[1].revents) return;  // the run is over
    if (ready[0].revents) {
      signalfd_siginfo signal;
      if (read(signal_fd_, &signal, sizeof signal) == sizeof signal) interrupted = true;
    }
    // Asked again at every tick: a request that comes just as the processor starts can be lost.
    if (interrupted) board_.interrupt();
    progress_.update(started, std::chrono::steady_clock::now());
  }
}

}  // namespace tavrine::sim

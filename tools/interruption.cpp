/*
 * Records a caught signal in one flag that ordinary code polls, then lets the process die by that
 * signal once cleanup is done.
 */
#include "tools/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "tools/image_error.h"

namespace tavrine::image {
namespace {

volatile std::sig_atomic_t pending_signal = 0;

void remember_signal(int signal_number) { pending_signal = signal_number; }

constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void catch_interruptions() {
  struct sigaction action {};
  action.sa_handler = remember_signal;
  // Restarts interrupted system calls such as read and waitpid, so a signal shows up through the
  // flag and not as EINTR failures.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal_number : caught_signals) sigaction(signal_number, &action, nullptr);
}

int interruption_signal() { return pending_signal; }

void stop_if_interrupted() {
  if (pending_signal != 0) throw Interrupted(pending_signal);
}

// Restoring the default action first makes raise end the process, so the parent sees a death by
// signal. The exit status is a fallback, 130 for SIGINT (2).
void end_by_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace tavrine::image

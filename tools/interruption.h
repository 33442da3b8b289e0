// Ctrl-C and friends: while the tool runs, SIGINT, SIGTERM and SIGHUP only raise a flag, which
// the packing loop and each build step check, so that the staged files are removed before the
// tool ends by the same signal.
#pragma once

namespace tavrine::image {

void catch_interruptions();

// The signal that has arrived since catch_interruptions(), or 0.
int interruption_signal();
// Throws Interrupted when a signal has arrived.
void stop_if_interrupted();

// Ends the process by the signal carried in Interrupted, with its default action.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace tavrine::image

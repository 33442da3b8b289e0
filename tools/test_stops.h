// A way for tests to catch tavrine-image at a named step of its run. With TAVRINE_IMAGE_STOP_AT
// set to a step's name, the tool stops itself with SIGSTOP the first time it reaches that step;
// the test can then kill it there, interrupt it, or run another tool while it waits, and let it
// go on with SIGCONT. Without the variable nothing happens.
//
// The steps, in the order a run reaches them: packing (the encoder's first progress report),
// packed (the stream is in memory, nothing is on disk yet), staged (the staging folder and its
// lock exist), linked (every output is staged), flushed (the staged set is on disk and every
// destination checked), committed (the staging folder has its commit name), and after each
// rename into place renamed-loader.debug.elf, renamed-loader.bin, renamed-loader.elf.
#pragma once

#include <string_view>

namespace tavrine::image {

void stop_point(std::string_view step);

}  // namespace tavrine::image

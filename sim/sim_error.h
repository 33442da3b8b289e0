// The one exception type of the simulator library: a refused input file or setting. The message
// names the file (or the setting) and the problem, ready to print. It is the host library's, so
// that a caller catching sim::Error catches the file reader's FileError too.
#pragma once

#include "host/error.h"

namespace tavrine::sim {

using Error = host::Error;

}  // namespace tavrine::sim

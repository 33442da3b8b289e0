// The one exception type of the simulator library: a refused input file or setting. The message
// names the file (or the setting) and the problem, ready to print.
#pragma once

#include <stdexcept>

namespace tavrine::sim {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tavrine::sim

// The benchmark's two ways to fail: a step that could not be done, its message naming the file
// or program at fault (exit status 1), and a command line it cannot make sense of (exit status 2).
#pragma once

#include <stdexcept>

namespace tavrine::bench {

class BenchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tavrine::bench

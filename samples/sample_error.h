// The two ways the sample kernel's host tools fail: a refusal that names the file at fault
// (host::FileError, exit code 1) and a command line they cannot make sense of (exit code 2).
#pragma once

#include <stdexcept>

namespace tavrine::sample {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tavrine::sample

// The ways tavrine-image fails: a refusal that names the file at fault (exit code 1), a command
// line it cannot make sense of (exit code 2), and an interruption by a signal.
#pragma once

#include <stdexcept>

#include "host/error.h"

namespace tavrine::image {

// "FILE: reason"; the file is the one the user has to look at or change. The host library's
// readers and writers refuse with the same type, so every refusal is caught as one.
using ImageError = host::FileError;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown after SIGINT, SIGTERM or SIGHUP, so that every staged file is removed on the way out.
class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int signal_number)
      : std::runtime_error("interrupted"), signal_number(signal_number) {}
  int signal_number;
};

}  // namespace tavrine::image

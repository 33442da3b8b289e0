// The two ways tavrine-image fails: a refusal that names the file at fault (exit code 1) and a
// command line it cannot make sense of (exit code 2).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrine::image {

// "FILE: reason"; the file is the one the user has to look at or change.
class ImageError : public std::runtime_error {
 public:
  ImageError(const std::filesystem::path& file, std::string_view reason)
      : std::runtime_error(file.string() + ": " + std::string(reason)) {}
};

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

// The two ways the sample kernel's host tools fail: a refusal that names the file at fault
// (exit code 1) and a command line they cannot make sense of (exit code 2).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrine::sample {

// "FILE: reason".
class FileError : public std::runtime_error {
 public:
  FileError(const std::filesystem::path& file, std::string_view reason)
      : std::runtime_error(file.string() + ": " + std::string(reason)) {}
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tavrine::sample

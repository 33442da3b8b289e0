// The one exception family of the host programs: a message ready to print, and for a file the
// file's name first ("FILE: reason"), so that the user knows which file to look at or change.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrine::host {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileError : public Error {
 public:
  FileError(const std::filesystem::path& file, std::string_view reason)
      : Error(file.string() + ": " + std::string(reason)), file_(file), reason_(reason) {}

  const std::filesystem::path& file() const { return file_; }
  // The message without the file's name, for a caller that tells the story in its own words.
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path file_;
  std::string reason_;
};

// strerror(errno) as text, for the reason of a failed system call.
std::string system_error_text(int error_number);

}  // namespace tavrine::host

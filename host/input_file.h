// Reading a whole input file: only a regular file, opened without blocking (a FIFO is refused,
// not waited on), its size known before any byte is read, so that a caller can refuse an
// oversized file unread. Every failure is a FileError naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrine::host {

class InputFile {
 public:
  // Refuses a file that is missing, unreadable, a directory or not a regular file.
  explicit InputFile(std::filesystem::path path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }

  // The whole file; refuses a read error and a file that changed its size meanwhile.
  std::vector<std::uint8_t> read_all() const;
  // Its first `count` bytes, or all of a shorter file: enough to tell what a file is without
  // reading one that may be too large to read.
  std::vector<std::uint8_t> read_start(std::size_t count) const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;  // when opened
};

// InputFile(path).read_all().
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// A file of the kernel's own (/proc/PID/stat, say), whose size reads as 0: read to its end, up
// to `max_bytes`. Throws FileError naming it when it cannot be read.
std::string read_kernel_file(const std::filesystem::path& path, std::size_t max_bytes = 1 << 20);

}  // namespace tavrine::host

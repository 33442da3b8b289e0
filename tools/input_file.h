// Reading the one input file (raw kernel or .lzma stream): only a regular file, and its size is
// known before any byte is read, so that an oversized file is refused without reading it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tavrine::image {

class InputFile {
 public:
  // Throws ImageError naming the path when it is missing, unreadable, a directory or not a
  // regular file.
  explicit InputFile(std::filesystem::path path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }

  // The whole file; throws ImageError on a read error or when the file changed size meanwhile.
  std::vector<std::uint8_t> read_all() const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace tavrine::image

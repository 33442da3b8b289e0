/*
 * Opens a file once and does its checks and reads through that descriptor, so they concern the
 * same file even if the path is replaced meanwhile. The size noted at opening governs the later
 * reads. Kernel files have no usable size, so they are read until the end or a limit.
 */
#include "host/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>

#include "host/error.h"

namespace tavrine::host {

InputFile::InputFile(std::filesystem::path path) : path_(std::move(path)) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before the type check
  // can refuse it.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw FileError(path_, "cannot open: " + system_error_text(errno));
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    // Saved first, as close may change errno. The descriptor is closed by hand because a throwing
    // constructor runs no destructor.
    const int error = errno;
    ::close(fd_);
    throw FileError(path_, "cannot examine: " + system_error_text(error));
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd_);
    throw FileError(path_, S_ISDIR(status.st_mode) ? "is a directory, not a file" : "is not a regular file");
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
}

InputFile::~InputFile() { ::close(fd_); }

namespace {

// Fills `into` from the file's first byte on.
void read_from_start(int fd, const std::filesystem::path& path, std::span<std::uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    // A read may return less than asked, so each one continues at `done`. The explicit offset
    // leaves no file position shared between calls.
    const ssize_t got = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError(path, "cannot read: " + system_error_text(errno));
    if (got == 0) throw FileError(path, "became shorter while being read");
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace

std::vector<std::uint8_t> InputFile::read_all() const {
  std::vector<std::uint8_t> bytes(size_);
  read_from_start(fd_, path_, bytes);
  // Probes one byte past the noted size: for 100 bytes, offset 100 must yield nothing.
  std::uint8_t extra;
  if (::pread(fd_, &extra, 1, static_cast<off_t>(size_)) > 0) throw FileError(path_, "became longer while being read");
  return bytes;
}

std::vector<std::uint8_t> InputFile::read_start(std::size_t count) const {
  std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(count, size_));
  read_from_start(fd_, path_, bytes);
  return bytes;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) { return InputFile(path).read_all(); }

std::string read_kernel_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(path, "cannot open: " + system_error_text(errno));
  std::string text;
  char buffer[4096];
  while (text.size() < max_bytes) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw FileError(path, "cannot read: " + system_error_text(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // The last read may overshoot: a limit of 5000 takes two full buffers, 8192 bytes, cut here to
  // 5000.
  if (text.size() > max_bytes) text.resize(max_bytes);
  return text;
}

}  // namespace tavrine::host

/*
 * Opens one input file, settles its kind and size from the open descriptor, and later reads
 * exactly that many bytes from the same descriptor. A rename or replacement of the path in between
 * therefore cannot swap the contents.
 */
#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/image_error.h"

namespace tavrine::image {

InputFile::InputFile(std::filesystem::path path) : path_(std::move(path)) {
  // Non-blocking, so that a FIFO is refused below rather than waited on.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw ImageError(path_, std::string("cannot open: ") + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    // close may change errno, so it is saved first. The destructor does not run when a constructor
    // throws, hence the explicit close.
    int error = errno;
    ::close(fd_);
    throw ImageError(path_, std::string("cannot examine: ") + std::strerror(error));
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd_);
    throw ImageError(
        path_, S_ISDIR(status.st_mode) ? "is a directory, not a file" : "is not a regular file");
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
}

InputFile::~InputFile() { ::close(fd_); }

std::vector<std::uint8_t> InputFile::read_all() const {
  std::vector<std::uint8_t> bytes(size_);
  std::uint64_t done = 0;
  while (done < size_) {
    // Each read gives its own offset and leaves the file position alone, so read_all can be called
    // again.
    ssize_t got = ::pread(fd_, bytes.data() + done, size_ - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ImageError(path_, std::string("cannot read: ") + std::strerror(errno));
    if (got == 0) throw ImageError(path_, "became shorter while being read");
    done += static_cast<std::uint64_t>(got);
  }
  std::uint8_t extra;
  if (::pread(fd_, &extra, 1, static_cast<off_t>(size_)) > 0)
    throw ImageError(path_, "became longer while being read");
  return bytes;
}

}  // namespace tavrine::image

#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <random>
#include <string>

#include "host/error.h"

namespace tavrine::host {
namespace {

namespace fs = std::filesystem;

// As the kernel's own limit on a chain of links (SYMLOOP_MAX on Linux).
constexpr int max_link_hops = 40;
// New files get what the umask leaves of this, as with any program that creates a file.
constexpr mode_t new_file_mode = 0666;

[[noreturn]] void refuse(const fs::path& path, const std::string& reason) {
  throw FileError(path, "cannot write: " + reason);
}

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name. Such a name
// is written to through the descriptor itself: opened again, a redirected standard output would
// be written from its start, and renamed over, the file the shell opened would lose its name.
std::optional<int> named_descriptor(const fs::path& path) {
  const std::string name = path.lexically_normal().string();
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!name.starts_with(prefix)) continue;
    int fd = -1;
    const char* digits = name.data() + prefix.size();
    const auto [end, error] = std::from_chars(digits, name.data() + name.size(), fd);
    if (error == std::errc() && end == name.data() + name.size() && end != digits) return fd;
  }
  return std::nullopt;
}

void check_descriptor(int fd, const fs::path& shown_as) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) refuse(shown_as, system_error_text(errno));
  if ((flags & O_ACCMODE) == O_RDONLY) refuse(shown_as, "it is open for reading only");
}

// Where the bytes go: the file at the end of a chain of symbolic links, or the path itself.
fs::path final_destination(const fs::path& path) {
  fs::path at = path;
  for (int hops = 0;; ++hops) {
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return at;
    if (hops == max_link_hops) refuse(path, "too many levels of symbolic links");
    std::error_code error;
    const fs::path target = fs::read_symlink(at, error);
    if (error) refuse(path, "cannot read the symbolic link " + at.string() + ": " + error.message());
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
}

void write_all(int fd, std::span<const std::uint8_t> bytes, const fs::path& shown_as) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) refuse(shown_as, system_error_text(errno));
    done += static_cast<std::size_t>(put);
  }
}

// A new file beside `destination`, of a name that exists nowhere: ".NAME.RANDOM.partial".
struct NewFile {
  fs::path path;
  int fd = -1;
};

NewFile create_beside(const fs::path& destination, const fs::path& shown_as) {
  static std::atomic<unsigned> serial{0};
  std::random_device random;
  const fs::path dir = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
  for (;;) {
    const std::string name = "." + destination.filename().string() + "." + std::to_string(::getpid()) + "-" +
                             std::to_string(serial++) + "-" + std::to_string(random()) + ".partial";
    NewFile file{dir / name, ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode)};
    if (file.fd >= 0) return file;
    if (errno != EEXIST) refuse(shown_as, system_error_text(errno));
  }
}

void replace(const fs::path& destination, std::span<const std::uint8_t> bytes, const struct stat* existing,
             const fs::path& shown_as) {
  NewFile file = create_beside(destination, shown_as);
  try {
    if (existing && ::fchmod(file.fd, existing->st_mode & 07777) != 0) refuse(shown_as, system_error_text(errno));
    write_all(file.fd, bytes, shown_as);
    if (::fsync(file.fd) != 0) refuse(shown_as, "cannot flush to disk: " + system_error_text(errno));
    const int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0) refuse(shown_as, system_error_text(errno));
    if (::rename(file.path.c_str(), destination.c_str()) != 0) refuse(shown_as, system_error_text(errno));
  } catch (...) {
    if (file.fd >= 0) ::close(file.fd);
    ::unlink(file.path.c_str());
    throw;
  }
}

void write_through(const fs::path& destination, std::span<const std::uint8_t> bytes, const fs::path& shown_as) {
  const int fd = ::open(destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) refuse(shown_as, system_error_text(errno));
  try {
    write_all(fd, bytes, shown_as);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) refuse(shown_as, system_error_text(errno));
}

}  // namespace

void write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (const auto fd = named_descriptor(path)) {
    check_descriptor(*fd, path);
    write_all(*fd, bytes, path);
    return;
  }
  const fs::path destination = final_destination(path);
  struct stat status {};
  if (::stat(destination.c_str(), &status) != 0) {
    if (errno != ENOENT) refuse(path, system_error_text(errno));
    replace(destination, bytes, nullptr, path);
  } else if (S_ISDIR(status.st_mode)) {
    throw FileError(path, "is a directory, not a file");
  } else if (S_ISREG(status.st_mode)) {
    replace(destination, bytes, &status, path);
  } else {
    write_through(destination, bytes, path);
  }
}

void write_file_atomically(const fs::path& path, std::string_view text) {
  write_file_atomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void check_writable(const fs::path& path) {
  if (const auto fd = named_descriptor(path)) return check_descriptor(*fd, path);
  const fs::path destination = final_destination(path);
  struct stat status {};
  if (::stat(destination.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) throw FileError(path, "is a directory, not a file");
    if (!S_ISREG(status.st_mode)) {
      if (::access(destination.c_str(), W_OK) != 0) refuse(path, system_error_text(errno));
      return;
    }
  } else if (errno != ENOENT) {
    refuse(path, system_error_text(errno));
  }
  // Replacing needs a new file in the destination's directory: make one, and remove it again.
  NewFile probe = create_beside(destination, path);
  ::close(probe.fd);
  ::unlink(probe.path.c_str());
}

}  // namespace tavrine::host

/*
 * Takes, holds and probes flocks on an output folder and on the lock file in a staging folder. The
 * constructors open a descriptor and lock it, and the destructors close it, which drops the lock.
 * owner_is_gone tests the same lock file from outside.
 */
#include "tools/run_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tools/image_error.h"
#include "tools/interruption.h"

namespace tavrine::image {
namespace {

// How often a waiting run tries the folder lock again and looks for a signal: another run holds
// it only to rename a few files, or to remove what an ended run left.
constexpr auto lock_retry_interval = std::chrono::milliseconds(20);

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& dir) {
  // O_CLOEXEC keeps programs that the run starts from inheriting the descriptor, which would hold
  // the lock beyond the run.
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw ImageError(dir, "cannot open the folder: " + host::system_error_text(errno));
  bool said = false;
  // Polls instead of blocking, so that a signal that only raises the flag ends the wait.
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int error = errno;
      ::close(fd_);
      throw ImageError(dir, "cannot lock the folder: " + host::system_error_text(error));
    }
    if (!said) {
      std::fprintf(stderr, "tavrine-image: %s: waiting for another run of tavrine-image in it\n",
                   dir.c_str());
      said = true;
    }
    // The destructor does not run when the constructor throws, hence the close here.
    if (int signal_number = interruption_signal()) {
      ::close(fd_);
      throw Interrupted(signal_number);
    }
    std::this_thread::sleep_for(lock_retry_interval);
  }
}

FolderLock::~FolderLock() { ::close(fd_); }

OwnerLock::OwnerLock(const std::filesystem::path& lock_file) {
  fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const std::string reason =
        "cannot make the lock file " + lock_file.string() + ": " + host::system_error_text(errno);
    if (fd_ >= 0) ::close(fd_);
    // For OUT/staging folder/owner.lock this names OUT.
    throw ImageError(lock_file.parent_path().parent_path(), reason);
  }
}

OwnerLock::~OwnerLock() { ::close(fd_); }

bool owner_is_gone(const std::filesystem::path& folder) {
  const int fd = ::open((folder / owner_lock_name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT;
  // flock belongs to the open file description, so this try also fails against a lock held by this
  // same process: a run does not take its own staging folder for a leftover.
  const bool gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return gone;
}

}  // namespace tavrine::image

// The locks that let runs of tavrine-image share an output folder. Each is an flock, which the
// kernel drops when its holder ends however it ends (SIGKILL included), so that a lock that can
// be taken is proof that its holder is gone: a process id alone proves nothing, as ids are
// reused.
#pragma once

#include <filesystem>

namespace tavrine::image {

// The output folder's own lock, held while a run clears what ended runs left, makes its staging
// folder, and puts its outputs in place: so only one run at a time does any of that, and a run
// that holds it knows that every staging folder without its lock file, and every commit folder,
// is left over. Waits for another run that holds it, saying so once; throws Interrupted when a
// signal arrives meanwhile.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// The lock a live run holds on the lock file in its own staging folder, from the moment the
// folder is made (under the folder lock) to the moment it is gone.
class OwnerLock {
 public:
  // Creates the lock file, which must not exist, and takes its lock.
  explicit OwnerLock(const std::filesystem::path& lock_file);
  ~OwnerLock();
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

 private:
  int fd_ = -1;
};

// Whether the run that made `folder` is gone: its lock file's lock can be taken, or (asked under
// the folder lock) it has no lock file. A folder that cannot be told is taken as alive.
bool owner_is_gone(const std::filesystem::path& folder);

// The lock file's name in a staging folder.
inline constexpr const char* owner_lock_name = "owner.lock";

}  // namespace tavrine::image

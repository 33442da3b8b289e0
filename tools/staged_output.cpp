/*
 * Stages a run's outputs in a folder of its own and then swaps them in as one set. The constructor
 * makes and locks that folder, write fills it, and commit flushes it, renames it and moves its
 * files out. staging_dir_ tracks the folder that the destructor has to remove, and is emptied when
 * there is nothing to remove or the folder must stay. The folder lock is held in the constructor
 * and in commit but not between them, so other runs can work meanwhile.
 */
#include "tools/staged_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "host/error.h"
#include "tools/image_error.h"
#include "tools/output_set.h"
#include "tools/test_stops.h"

namespace tavrine::image {
namespace {

namespace fs = std::filesystem;

void flush_to_disk(const fs::path& file, const fs::path& shown_as) {
  // fsync acts on the file, not on what this descriptor wrote, so reading access is enough.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    std::string reason = "cannot flush to disk: " + host::system_error_text(errno);
    if (fd >= 0) ::close(fd);
    throw ImageError(shown_as, reason);
  }
  ::close(fd);
}

// A new folder in `dir` whose name starts with `prefix`; its last six characters are unique.
fs::path make_unique_folder(const fs::path& dir, std::string_view prefix) {
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string.
  std::string pattern = (dir / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw ImageError(dir,
                     "cannot create a staging directory in it: " + host::system_error_text(errno));
  return pattern;
}

// The commit name of a staging folder: the same unique ending.
fs::path commit_name(const fs::path& staging_dir) {
  // For example .tavrine-image-staging-a1B2c3 becomes .tavrine-image-complete-a1B2c3 in the same
  // parent. The name must begin with staging_prefix.
  const std::string name = staging_dir.filename().string();
  return staging_dir.parent_path() /
         (std::string(commit_prefix) + name.substr(staging_prefix.size()));
}

}  // namespace

// created_dirs_ is built from output_dir_, so output_dir_ must be declared before it in the class.
StagedOutput::StagedOutput(fs::path output_dir)
    : output_dir_(std::move(output_dir)), created_dirs_(output_dir_) {
  const FolderLock folder(output_dir_);
  clear_leftovers(output_dir_);
  staging_dir_ = make_unique_folder(output_dir_, staging_prefix);
  try {
    owner_lock_ = std::make_unique<OwnerLock>(staging_dir_ / owner_lock_name);
  } catch (...) {
    ::rmdir(staging_dir_.c_str());
    throw;
  }
}

// The body runs before the members are destroyed: the owner lock is held until the folder is gone,
// and created_dirs_ can then remove the folders it made if they are empty.
StagedOutput::~StagedOutput() {
  std::error_code error;
  if (!staging_dir_.empty()) fs::remove_all(staging_dir_, error);
}

void write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes,
                    const fs::path& shown_as) {
  // O_EXCL refuses a name that exists, even as a link. Empty bytes give an empty file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw ImageError(shown_as, "cannot create: " + host::system_error_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      std::string reason = "cannot write: " + host::system_error_text(errno);
      ::close(fd);
      throw ImageError(shown_as, reason);
    }
    // A write may take less than asked: if 4096 of 10000 bytes go, the next asks for the other
    // 5904.
    done += static_cast<std::size_t>(put);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0)
    throw ImageError(shown_as, "cannot write: " + host::system_error_text(errno));
}

void StagedOutput::write(std::string_view name, std::span<const std::uint8_t> bytes) const {
  write_new_file(staging_dir_ / name, bytes, output_dir_ / name);
}

void StagedOutput::commit(const std::vector<std::string_view>& names) {
  // The staging folder is to hold the set and the lock alone, so that a run finishing an ended
  // commit moves every file in it.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(staging_dir_, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (name != owner_lock_name && std::find(names.begin(), names.end(), name) == names.end())
      fs::remove_all(entry.path(), ignored);
  }
  if (error) throw ImageError(staging_dir_, "cannot list the folder: " + error.message());
  // Contents and names must be on disk before the commit name is, or a power loss could leave a
  // commit folder with incomplete files for the next run to put in place.
  for (auto name : names) flush_to_disk(staging_dir_ / name, output_dir_ / name);
  flush_folder(staging_dir_);

  const FolderLock folder(output_dir_);
  // Another run may have ended since the constructor cleared the folder.
  clear_leftovers(output_dir_);
  for (auto name : names) check_replaceable(output_dir_ / name);
  stop_point("flushed");

  const fs::path commit_dir = commit_name(staging_dir_);
  // The owner lock is tied to the open file, so it survives this rename.
  fs::rename(staging_dir_, commit_dir, error);
  if (error)
    throw ImageError(output_dir_,
                     "cannot give the staged outputs their commit name: " + error.message());
  // Until the first file is moved, a failure makes the destructor remove the folder under its new
  // name.
  staging_dir_ = commit_dir;
  flush_folder(output_dir_);
  stop_point("committed");

  for (std::size_t moved = 0; moved < names.size(); ++moved) {
    try {
      move_into_place(commit_dir, output_dir_, names[moved]);
    } catch (const ImageError& error) {
      if (moved == 0) throw;  // the old set is whole, and the commit folder goes with this run
      // Half the set is in place: the commit folder stays for the next run to finish.
      staging_dir_.clear();
      throw ImageError(error.file(), error.reason() + "; the rest of the new set stays in " +
                                         commit_dir.string() +
                                         ", which the next run into the folder puts in place");
    }
    stop_point("renamed-" + std::string(names[moved]));
  }
  // As in finish_commit, the moves are flushed before the folder that records them goes.
  flush_folder(output_dir_);
  fs::remove_all(commit_dir, error);
  staging_dir_.clear();
  // Comes last, so that after an earlier throw created_dirs_ still tries to take its folders back.
  created_dirs_.keep();
}

}  // namespace tavrine::image

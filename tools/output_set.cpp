/*
 * Decides whether a destination may be replaced, renames outputs into place, and recovers what
 * ended runs left. clear_leftovers drives the recovery: it finds folders by prefix, asks
 * owner_is_gone about each, and then completes a commit folder through finish_commit or deletes a
 * staging folder. What is left to do is read from the folders themselves, so a recovery that is
 * cut short can be taken up again.
 */
#include "tools/output_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tools/image_error.h"
#include "tools/run_locks.h"

namespace tavrine::image {
namespace {

namespace fs = std::filesystem;

// A symbolic link falls through to the last return; replace_problem then words it with its target
// instead.
std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The folders in `output_dir` whose names start with `prefix`; links and files of such a name
// are someone else's.
std::vector<fs::path> folders_named(const fs::path& output_dir, std::string_view prefix) {
  // Gathered before the caller acts on them, as finishing or removing a folder changes the
  // directory being listed.
  std::vector<fs::path> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(output_dir, error)) {
    // is_directory follows links, so a link to a folder needs the second test to be left out.
    if (entry.path().filename().string().starts_with(prefix) && entry.is_directory(error) &&
        !entry.is_symlink(error))
      folders.push_back(entry.path());
  }
  if (error) throw ImageError(output_dir, "cannot list the folder: " + error.message());
  return folders;
}

// The outputs still to be moved from a commit folder: all it holds but the lock. Their order
// does not matter, as none counts until all are in place; by name puts loader.elf last.
std::vector<std::string> unmoved_outputs(const fs::path& commit_dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(commit_dir, error))
    if (entry.path().filename() != owner_lock_name) names.push_back(entry.path().filename());
  if (error) throw ImageError(commit_dir, "cannot list the folder: " + error.message());
  std::sort(names.begin(), names.end());
  return names;
}

// May run again after being cut short: files already moved are no longer in commit_dir, so the
// listing gives just the rest, and with none left it merely removes the folder.
void finish_commit(const fs::path& commit_dir, const fs::path& output_dir) {
  const std::vector<std::string> names = unmoved_outputs(commit_dir);
  // All destinations are examined before the first move, so a refusal here leaves both the output
  // files and the commit folder as they were.
  for (const std::string& name : names) {
    if (std::string problem = replace_problem(output_dir / name); !problem.empty())
      throw ImageError(output_dir / name, problem + ", so the set that an ended run left in " +
                                              commit_dir.string() + " cannot be put in place");
  }
  for (const std::string& name : names) move_into_place(commit_dir, output_dir, name);
  // The renames must reach the disk before the commit folder goes, since until then it is the
  // record of what remains to be moved.
  flush_folder(output_dir);
  std::error_code error;
  fs::remove_all(commit_dir, error);
}

}  // namespace

std::string replace_problem(const fs::path& destination) {
  struct stat status {};
  // lstat judges a link itself, not what it points to; a missing destination is no problem.
  if (::lstat(destination.c_str(), &status) != 0)
    return errno == ENOENT ? "" : "cannot be examined: " + host::system_error_text(errno);
  if (S_ISREG(status.st_mode)) return "";
  std::string kind = kind_of(status.st_mode);
  if (S_ISLNK(status.st_mode)) {
    std::error_code error;
    kind = "a symbolic link to " + fs::read_symlink(destination, error).string();
  }
  return "is " + kind + ", not a regular file that tavrine-image may replace";
}

void check_replaceable(const fs::path& destination) {
  if (std::string problem = replace_problem(destination); !problem.empty())
    throw ImageError(destination, problem + ": nothing was replaced");
}

void move_into_place(const fs::path& from_dir, const fs::path& output_dir, std::string_view name) {
  std::error_code error;
  fs::rename(from_dir / name, output_dir / name, error);
  if (error) throw ImageError(output_dir / name, "cannot move into place: " + error.message());
}

void flush_folder(const fs::path& dir) {
  // fsync on a directory's descriptor writes out its entries, which flushing the files in it need
  // not do.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    // The text is made before close, which may change errno.
    const std::string reason = "cannot flush to disk: " + host::system_error_text(errno);
    if (fd >= 0) ::close(fd);
    throw ImageError(dir, reason);
  }
  ::close(fd);
}

void clear_leftovers(const fs::path& output_dir) {
  // Commit folders come first, so if finish_commit throws, the staging folders are still there for
  // a later call.
  for (const fs::path& commit_dir : folders_named(output_dir, commit_prefix))
    if (owner_is_gone(commit_dir)) finish_commit(commit_dir, output_dir);
  for (const fs::path& staging_dir : folders_named(output_dir, staging_prefix)) {
    std::error_code error;
    if (owner_is_gone(staging_dir)) fs::remove_all(staging_dir, error);
  }
}

}  // namespace tavrine::image

#include "tools/output_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tools/image_error.h"

namespace tavrine::image {
namespace {

namespace fs = std::filesystem;

// As the kernel's own limit on a chain of links (SYMLOOP_MAX on Linux).
constexpr int max_link_hops = 40;
// New folders get what the umask leaves of this, as with mkdir(1).
constexpr mode_t new_dir_mode = 0777;

// Each path from the first component of `dir` to `dir` itself, as given: "a", "a/b", "a/b/c".
// The kernel resolves each one, so ".." and links mean what they mean to any other program.
std::vector<fs::path> steps_to(const fs::path& dir) {
  std::vector<fs::path> steps;
  fs::path at;
  for (const fs::path& component : dir) {
    if (component.empty()) continue;  // the end of a trailing slash
    at /= component;
    steps.push_back(at);
  }
  return steps;
}

// Where the chain of links from `link` breaks: the target, as written in the last link that
// could be read, that does not exist.
std::string missing_target(const fs::path& link) {
  fs::path at = link;
  std::error_code error;
  fs::path target = fs::read_symlink(at, error);
  for (int hops = 0; !error && hops < max_link_hops; ++hops) {
    const fs::path next = target.is_absolute() ? target : at.parent_path() / target;
    struct stat status {};
    if (::lstat(next.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    at = next;
    target = fs::read_symlink(at, error);
  }
  return target.string();
}

// Why the link at `link` cannot lead to a folder, or nothing when it does.
std::string link_problem(const fs::path& link) {
  std::error_code error;
  const std::string target = fs::read_symlink(link, error).string();
  const std::string what = "a symbolic link to " + target;
  struct stat status {};
  if (::stat(link.c_str(), &status) == 0)
    return S_ISDIR(status.st_mode) ? "" : what + ", which is not a directory";
  if (errno == ELOOP) return what + ", in a loop of symbolic links";
  if (errno != ENOENT) return what + ": " + host::system_error_text(errno);
  const std::string missing = missing_target(link);
  if (missing == target) return what + ", which does not exist";
  return what + ", which leads to " + missing + ", which does not exist";
}

// Refuses the step `at` on the way to `dir` unless it is a folder or a link to one. Returns
// whether it exists.
bool check_step(const fs::path& dir, const fs::path& at) {
  auto refuse = [&](const std::string& problem) {
    throw ImageError(dir, at == dir ? problem : at.string() + " is " + problem);
  };
  struct stat status {};
  if (::lstat(at.c_str(), &status) != 0) {
    if (errno == ENOENT) return false;
    throw ImageError(dir, "cannot examine " + at.string() + ": " + host::system_error_text(errno));
  }
  if (S_ISLNK(status.st_mode)) {
    if (std::string problem = link_problem(at); !problem.empty()) refuse(problem);
  } else if (!S_ISDIR(status.st_mode)) {
    if (at == dir) throw ImageError(dir, "exists and is not a directory");
    refuse("not a directory");
  }
  return true;
}

}  // namespace

bool check_output_dir(const fs::path& dir) {
  for (const fs::path& at : steps_to(dir))
    if (!check_step(dir, at)) return false;
  return true;
}

CreatedDirs::CreatedDirs(const fs::path& dir) {
  for (const fs::path& at : steps_to(dir)) {
    try {
      if (check_step(dir, at)) continue;
      if (::mkdir(at.c_str(), new_dir_mode) == 0) {
        dirs_.push_back(at);
        continue;
      }
      // Made by someone else meanwhile: theirs, and taken as it now is.
      if (errno == EEXIST && check_step(dir, at)) continue;
      throw ImageError(dir,
                       "cannot create the output directory: " + host::system_error_text(errno));
    } catch (...) {
      take_back();
      throw;
    }
  }
}

CreatedDirs::~CreatedDirs() { take_back(); }

void CreatedDirs::take_back() {
  for (auto dir = dirs_.rbegin(); dir != dirs_.rend(); ++dir)
    if (::rmdir(dir->c_str()) != 0) break;
  dirs_.clear();
}

}  // namespace tavrine::image

// The output folder that -o names: what it is before anything is made, the folders made for it,
// and taking back only those that are still empty.
#pragma once

#include <filesystem>
#include <vector>

namespace tavrine::image {

// Refuses, naming `dir`, a path that cannot be a folder to write into, without making anything:
// a symbolic link to nothing or into a loop (the link is only read), a file, or such a link or
// file on the way to it. A symbolic link to a folder is followed. Returns whether `dir` exists.
bool check_output_dir(const std::filesystem::path& dir);

// The folders this run made so that `dir` exists, outermost first. Removed in the destructor by
// rmdir, innermost first, as far as each is empty: what anyone else has put there since stays,
// and so does every folder above it.
class CreatedDirs {
 public:
  // Makes what is missing of `dir`; throws ImageError naming `dir` (after taking back what it
  // made) when it cannot.
  explicit CreatedDirs(const std::filesystem::path& dir);
  ~CreatedDirs();
  CreatedDirs(const CreatedDirs&) = delete;
  CreatedDirs& operator=(const CreatedDirs&) = delete;

  // Keeps them: they hold the outputs now.
  void keep() { dirs_.clear(); }

 private:
  void take_back();

  std::vector<std::filesystem::path> dirs_;
};

}  // namespace tavrine::image

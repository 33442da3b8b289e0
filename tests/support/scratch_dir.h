// A folder of its own for one test: made fresh under the temporary folder with a name no other
// test or run uses, and removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace tavrine::testing {

class ScratchDir {
 public:
  ScratchDir();
  // Gives back any permission a test took away, then removes the folder.
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tavrine::testing

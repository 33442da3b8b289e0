/*
 * Makes a new, uniquely named folder on construction and deletes its whole tree on destruction.
 */
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>

namespace tavrine::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / "tavrine-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder from " + pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(path_, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Runs before the iterator advances, so a locked subfolder is opened up before it is entered;
    // links are skipped because the change would reach their target.
    if (!it->is_symlink(error)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

}  // namespace tavrine::testing

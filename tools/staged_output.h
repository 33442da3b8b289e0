// All-or-nothing output: files are made in a staging folder inside the output folder and put in
// place as one set when everything has succeeded (tools/output_set.h tells how, and what a
// killed run leaves). Whatever happens before, this run's staging folder goes away, and so do
// the folders made for the output folder, as far as nothing else has been put in them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "tools/output_dir.h"
#include "tools/run_locks.h"

namespace tavrine::image {

// Creates `path`, which must not exist yet, with `bytes`; errors name `shown_as`.
void write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    const std::filesystem::path& shown_as);

class StagedOutput {
 public:
  // Makes what is missing of the output folder; then, under the folder lock, finishes or removes
  // what ended runs left there and makes this run's staging folder. Throws ImageError naming the
  // output folder when any of it cannot be done.
  explicit StagedOutput(std::filesystem::path output_dir);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  const std::filesystem::path& staging_dir() const { return staging_dir_; }

  // Writes a staged file; errors name the file as it will be called in the output folder.
  void write(std::string_view name, std::span<const std::uint8_t> bytes) const;

  // Puts the staged files of these names in place as one set, in this order; everything else in
  // the staging folder is dropped. Refuses, before anything is replaced, a destination that is
  // not a regular file.
  void commit(const std::vector<std::string_view>& names);

 private:
  std::filesystem::path output_dir_;
  CreatedDirs created_dirs_;
  std::filesystem::path staging_dir_;  // empty once it is gone or no longer this run's to remove
  std::unique_ptr<OwnerLock> owner_lock_;
};

}  // namespace tavrine::image

// All-or-nothing output: files are made in a staging directory inside the output directory and
// renamed into place only when everything has succeeded. Whatever happens before, the staging
// directory goes away, and an output directory created for this run goes with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace tavrine::image {

// Creates `path`, which must not exist yet, with `bytes`; errors name `shown_as`.
void write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    const std::filesystem::path& shown_as);

class StagedOutput {
 public:
  // Creates the output directory when it is missing, and the staging directory. Throws
  // ImageError naming the output directory when either cannot be made.
  explicit StagedOutput(std::filesystem::path output_dir);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  const std::filesystem::path& staging_dir() const { return staging_dir_; }

  // Writes a staged file; errors name the file as it will be called in the output directory.
  void write(std::string_view name, std::span<const std::uint8_t> bytes) const;

  // Moves the staged files into the output directory, each by one rename, after flushing it to
  // disk.
  void commit(const std::vector<std::string_view>& names);

 private:
  std::filesystem::path output_dir_;
  std::filesystem::path created_dir_;  // the topmost directory this run created, if any
  std::filesystem::path staging_dir_;
  bool committed_ = false;
};

}  // namespace tavrine::image

#include "tools/staged_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/error.h"
#include "tools/image_error.h"

namespace tavrine::image {
namespace {

// The first missing directory on the way down to `dir`, or empty when `dir` exists.
std::filesystem::path first_missing(const std::filesystem::path& dir) {
  std::filesystem::path missing;
  std::error_code error;
  for (std::filesystem::path at = std::filesystem::absolute(dir).lexically_normal();
       !at.empty() && !std::filesystem::exists(at, error); at = at.parent_path()) {
    missing = at;
    if (at == at.parent_path()) break;
  }
  return missing;
}

void flush_to_disk(const std::filesystem::path& file, const std::filesystem::path& shown_as) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    std::string reason = "cannot flush to disk: " + host::system_error_text(errno);
    if (fd >= 0) ::close(fd);
    throw ImageError(shown_as, reason);
  }
  ::close(fd);
}

}  // namespace

StagedOutput::StagedOutput(std::filesystem::path output_dir) : output_dir_(std::move(output_dir)) {
  std::error_code error;
  if (std::filesystem::exists(output_dir_, error) &&
      !std::filesystem::is_directory(output_dir_, error))
    throw ImageError(output_dir_, "exists and is not a directory");
  created_dir_ = first_missing(output_dir_);
  std::filesystem::create_directories(output_dir_, error);
  if (error) {
    std::string reason = "cannot create the output directory: " + error.message();
    if (!created_dir_.empty()) std::filesystem::remove_all(created_dir_, error);
    throw ImageError(output_dir_, reason);
  }
  std::string pattern = (output_dir_ / ".tavrine-image-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::string reason =
        "cannot create a staging directory in it: " + host::system_error_text(errno);
    if (!created_dir_.empty()) std::filesystem::remove_all(created_dir_, error);
    throw ImageError(output_dir_, reason);
  }
  staging_dir_ = pattern;
}

StagedOutput::~StagedOutput() {
  std::error_code error;
  std::filesystem::remove_all(staging_dir_, error);
  if (!committed_ && !created_dir_.empty()) std::filesystem::remove_all(created_dir_, error);
}

void write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    const std::filesystem::path& shown_as) {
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
    done += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0)
    throw ImageError(shown_as, "cannot write: " + host::system_error_text(errno));
}

void StagedOutput::write(std::string_view name, std::span<const std::uint8_t> bytes) const {
  write_new_file(staging_dir_ / name, bytes, output_dir_ / name);
}

void StagedOutput::commit(const std::vector<std::string_view>& names) {
  for (auto name : names) flush_to_disk(staging_dir_ / name, output_dir_ / name);
  for (auto name : names) {
    std::error_code error;
    std::filesystem::rename(staging_dir_ / name, output_dir_ / name, error);
    if (error) throw ImageError(output_dir_ / name, "cannot move into place: " + error.message());
  }
  committed_ = true;
}

}  // namespace tavrine::image

/*
 * Moves whole files between disk and memory and turns file errors into a FileError that names the
 * caller's path, even when the staged file was at fault. The stream steps clear errno first,
 * because system_reason takes any nonzero value as the cause.
 */
#include "samples/file_bytes.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "samples/sample_error.h"

namespace tavrine::sample {

namespace {

// What failed, with the system's reason when there is one.
std::string system_reason(std::string_view what) {
  if (errno == 0) return std::string(what);
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Tested before `error`, which may be set for a missing file too and would give the vaguer
  // message.
  if (status.type() == std::filesystem::file_type::not_found) throw FileError(path, "no such file");
  if (error) throw FileError(path, "cannot examine: " + error.message());
  if (std::filesystem::is_directory(status)) throw FileError(path, "is a directory, not a file");
  if (!std::filesystem::is_regular_file(status)) throw FileError(path, "is not a regular file");

  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path, system_reason("cannot open"));
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) throw FileError(path, system_reason("cannot read"));
  return bytes;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path staged = path;
  // Appended to the full name, so "out.bin" is staged as "out.bin.partial" in the same directory,
  // where a rename need not cross file systems.
  staged += ".partial";
  {
    errno = 0;
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    if (!out) throw FileError(path, system_reason("cannot create"));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a full disk may show up only here; the stream is
    // tested afterwards.
    out.close();
    if (!out) {
      // Taken before the removal below, which may change errno.
      const std::string reason = system_reason("cannot write");
      std::error_code ignored;
      std::filesystem::remove(staged, ignored);
      throw FileError(path, reason);
    }
  }
  std::error_code error;
  std::filesystem::rename(staged, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(staged, ignored);
    throw FileError(path, "cannot replace: " + error.message());
  }
}

}  // namespace tavrine::sample

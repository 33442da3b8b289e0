// Whole-file reads and writes for the host tools. A write goes to a temporary file beside the
// destination that is renamed into place only once complete, so a failed run leaves no partial
// output behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tavrine::sample {

// Throws FileError when the file is missing, not a regular file or unreadable.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// Throws FileError when the file cannot be written; the destination is then left as it was.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tavrine::sample

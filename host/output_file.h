// Writing a whole output file so that nothing half-written is ever seen under its name: the
// bytes go to a new file of a name no one else uses, in the same directory, which is flushed to
// disk and renamed over the destination only when complete. A failure leaves the destination as
// it was and removes the new file.
//
// Where the destination is not a regular file, what it is decides: a symbolic link is written
// through (its target is replaced, the link stays); a device or FIFO is written directly, since
// it cannot be replaced; /dev/stdout, /dev/stderr and /dev/fd/N are written through the
// descriptor they name, where the program's output already goes. A directory is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace tavrine::host {

// Throws FileError naming `path`. A replaced regular file keeps its permissions; a new one gets
// 0666 less the umask.
void write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void write_file_atomically(const std::filesystem::path& path, std::string_view text);

// Refuses, as write_file_atomically would, a destination that cannot be written, without
// writing anything: so that a long run can fail before it starts rather than after.
void check_writable(const std::filesystem::path& path);

}  // namespace tavrine::host

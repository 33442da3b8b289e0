// The outputs of a run replace those in the output folder as one set. A run stages them in a
// folder of its own there (".tavrine-image-staging-*", holding its owner lock), flushes them to
// disk, and renames that folder to a commit name (".tavrine-image-complete-*"): one atomic step
// after which the set counts as written. Then each file is renamed into place, and the commit
// folder is removed. A run killed before the commit rename leaves the old set and a staging
// folder; one killed after it leaves a commit folder holding what is still to be moved, and the
// next run into the folder moves it before anything else. Both happen under the folder lock
// (tools/run_locks.h), so at most one commit folder ever exists.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrine::image {

inline constexpr std::string_view staging_prefix = ".tavrine-image-staging-";
inline constexpr std::string_view commit_prefix = ".tavrine-image-complete-";

// Why a destination is neither missing nor a regular file (a directory, a symbolic link, a
// device, a FIFO, a socket), none of which is ever replaced; empty when it may be replaced.
std::string replace_problem(const std::filesystem::path& destination);
// Refuses, naming it, such a destination, saying that nothing was replaced.
void check_replaceable(const std::filesystem::path& destination);

// Renames `from_dir`/`name` to `output_dir`/`name`; throws ImageError naming the destination.
void move_into_place(const std::filesystem::path& from_dir, const std::filesystem::path& output_dir,
                     std::string_view name);

// Flushes a folder's entries (names, renames) to disk.
void flush_folder(const std::filesystem::path& dir);

// What ended runs left in `output_dir`, to be called under its folder lock: finishes the set in a
// commit folder, and removes every staging folder whose owner is gone. A live run's folders stay.
// Throws ImageError when a destination of the unfinished set is not replaceable.
void clear_leftovers(const std::filesystem::path& output_dir);

}  // namespace tavrine::image

// Running the cross linker and objcopy: no shell in between, so no path is ever re-parsed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavrine::image {

struct ProgramResult {
  bool succeeded = false;  // exited with status 0
  std::string outcome;     // "exit status 1", "killed by signal 9", ... when it did not
  std::string output;      // what it wrote to stdout and stderr
};

// Runs program (an absolute path) with the arguments in `directory`, waiting for it to end.
// Throws std::system_error when it cannot be started.
ProgramResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory);

}  // namespace tavrine::image

// tavrine::image::run_program in the form that the boot, demo and reliability tests and the test
// support still call: host::run_program (host/program_runner.h) with standard output and error
// merged. tavrine-image itself runs its steps through host/program_runner.h; this goes once no
// caller is left.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavrine::image {

struct ProgramResult {
  bool succeeded = false;  // exited with status 0
  std::string outcome;     // "exit status 1", "killed by signal 9", ...
  std::string output;      // what it wrote to stdout and stderr
};

// Runs program (an absolute path) with the arguments in `directory`, waiting for it to end.
// Throws host::Error when it cannot be started.
ProgramResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory);

}  // namespace tavrine::image

// Running the programs the benchmark measures or asks (the image tool, nm, the host decoders):
// no shell in between, and the whole process timed from its start to its end.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrine::bench {

struct ProgramRun {
  bool succeeded = false;  // exited with status 0
  std::string outcome;     // "exit status 1", "killed by signal 9", ...
  std::string output;      // standard output, when captured, else empty
  std::string errors;      // standard error
  std::chrono::nanoseconds elapsed{};
};

// Where the program's standard output goes: captured into ProgramRun::output, or to a file
// (/dev/null to discard it). Standard input is /dev/null.
struct OutputTo {
  bool capture = true;
  std::filesystem::path file;

  static OutputTo captured() { return {}; }
  static OutputTo path(std::filesystem::path file) { return {false, std::move(file)}; }
};

// Runs `program` (a path) with `arguments` and waits for it. Throws BenchError when it cannot be
// started.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const OutputTo& output = OutputTo::captured());

// As run_program, and throws BenchError naming the program, its outcome and its messages when it
// does not succeed.
ProgramRun run_checked(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const OutputTo& output = OutputTo::captured());

}  // namespace tavrine::bench

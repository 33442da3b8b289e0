// Running another program: an argument vector and no shell in between, so no path or argument is
// ever parsed again; standard input from /dev/null; standard output captured, merged with
// standard error, or sent to a file; standard error captured; the whole run timed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrine::host {

struct ProgramRequest {
  enum class Output {
    captured,     // into ProgramResult::output
    merged,       // with standard error, in the order written, into ProgramResult::output
    to_file,      // to output_file, created or truncated (/dev/null to discard it)
  };

  std::filesystem::path program;  // a path: it is not looked up in PATH
  std::vector<std::string> arguments;
  std::filesystem::path directory;  // where it runs; empty: where the caller runs
  Output output = Output::captured;
  std::filesystem::path output_file;  // with Output::to_file
  // "NAME=value" entries added to this process's environment, replacing any of the same name.
  std::vector<std::string> environment;
  // Run with this user and group and no supplementary groups (needs root): for checks that a
  // refusal reaches a user who may not read a file, which root always can.
  struct User {
    uid_t uid;
    gid_t gid;
  };
  std::optional<User> run_as;
};

struct ProgramResult {
  std::optional<int> exit_status;  // when it exited
  std::optional<int> signal;       // when a signal ended it
  std::string output;              // standard output (and error, when merged), when captured
  std::string errors;              // standard error, unless merged
  std::chrono::nanoseconds elapsed{};
  std::uint64_t peak_memory = 0;  // the most memory it held at once (its peak resident set), in bytes

  bool succeeded() const { return exit_status == 0; }
  // "exit status 1", "killed by signal 9".
  std::string outcome() const;
};

// A started program; wait() must be called before it is destroyed (the destructor kills and
// reaps a program still running, so that none is left behind).
class RunningProgram {
 public:
  RunningProgram(RunningProgram&& other) noexcept;
  RunningProgram& operator=(RunningProgram&&) = delete;
  RunningProgram(const RunningProgram&) = delete;
  ~RunningProgram();

  pid_t pid() const { return pid_; }
  void send_signal(int signal_number) const;
  // Reads its outputs to their end and waits for it to end.
  ProgramResult wait();

 private:
  friend RunningProgram start_program(const ProgramRequest& request);
  RunningProgram(pid_t pid, int output_fd, int errors_fd, std::chrono::steady_clock::time_point started);

  pid_t pid_ = -1;
  int output_fd_ = -1;  // -1 when standard output goes to a file
  int errors_fd_ = -1;  // -1 when merged into output
  std::chrono::steady_clock::time_point started_;
};

// Throws host::Error naming the program when it cannot be started.
RunningProgram start_program(const ProgramRequest& request);
ProgramResult run_program(const ProgramRequest& request);
// As run_program, and throws host::Error naming the command, its outcome and its standard error
// when it does not succeed.
ProgramResult run_checked(const ProgramRequest& request);

}  // namespace tavrine::host

/*
 * Runs a program in a child process and collects its stdout and stderr, interleaved, through one
 * pipe. The parent reads until the pipe closes and only then waits for the exit status; waiting
 * first could hang, because a child with much to say blocks once the pipe is full.
 */
#include "tools/subprocess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavrine::image {
namespace {

// stderr is already the pipe here, so the message ends up in the parent's result.output. _exit
// leaves stdio buffers copied from the parent unflushed.
[[noreturn]] void fail_in_child(const char* what, const std::filesystem::path& subject) {
  std::string message =
      std::string("cannot ") + what + " " + subject.string() + ": " + std::strerror(errno) + "\n";
  (void)!::write(STDERR_FILENO, message.data(), message.size());
  ::_exit(127);
}

}  // namespace

ProgramResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory) {
  std::vector<char*> argv;
  std::string program_name = program.string();
  argv.push_back(program_name.data());
  // execv wants pointers to mutable characters, hence the copies. They must stay alive and
  // unresized until the call.
  std::vector<std::string> argument_copies = arguments;
  for (auto& argument : argument_copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipe_ends[2];
  // The flag closes both original ends on exec, while the copies that dup2 makes stay open.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");

  pid_t child = ::fork();
  if (child < 0) {
    int error = errno;
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    throw std::system_error(error, std::generic_category(), "fork");
  }
  if (child == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::dup2(pipe_ends[1], STDERR_FILENO);
    if (::chdir(directory.c_str()) != 0) fail_in_child("enter", directory);
    ::execv(argv[0], argv.data());
    fail_in_child("run", program);
  }

  ::close(pipe_ends[1]);
  ProgramResult result;
  char buffer[4096];
  // End of file comes only when no write end is left open, which is why the parent has closed its
  // own.
  for (;;) {
    ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.succeeded = WEXITSTATUS(status) == 0;
    result.outcome = "exit status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    result.outcome = "killed by signal " + std::to_string(WTERMSIG(status));
  }
  return result;
}

}  // namespace tavrine::image

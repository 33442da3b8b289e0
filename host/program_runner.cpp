#include "host/program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/error.h"

extern char** environ;

namespace tavrine::host {
namespace {

constexpr int no_fd = -1;
// Standard output to a file is created as any program's output file would be.
constexpr mode_t output_file_mode = 0666;

struct Pipe {
  int read = no_fd;
  int write = no_fd;
};

Pipe make_pipe(const ProgramRequest& request) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw Error("cannot make a pipe for " + request.program.string() + ": " + system_error_text(errno));
  return {ends[0], ends[1]};
}

void close_fd(int& fd) {
  if (fd != no_fd) ::close(fd);
  fd = no_fd;
}

// The words execve takes, kept alive for the child.
struct ProgramWords {
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<std::string> environment;
  std::vector<char*> envp;

  explicit ProgramWords(const ProgramRequest& request) {
    strings.push_back(request.program.string());
    strings.insert(strings.end(), request.arguments.begin(), request.arguments.end());
    for (std::string& word : strings) argv.push_back(word.data());
    argv.push_back(nullptr);

    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    for (char** entry = environ; *entry; ++entry) {
      bool replaced = false;
      for (const std::string& added : request.environment) replaced |= name_of(*entry) == name_of(added);
      if (!replaced) environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), request.environment.begin(), request.environment.end());
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
};

std::string what_failed(const ProgramRequest& request, int error_number) {
  std::string text = "cannot run " + request.program.string();
  if (!request.directory.empty()) text += " in " + request.directory.string();
  return text + ": " + system_error_text(error_number);
}

// In the child after fork: tells the parent why it could not become the program, and ends.
[[noreturn]] void fail_in_child(int status_fd) {
  const int error = errno;
  (void)!::write(status_fd, &error, sizeof error);
  ::_exit(127);
}

// The child's side of a fork: redirect, enter the directory, change user, run. Only calls that
// are safe after fork; on failure the errno goes back through `status_fd`.
[[noreturn]] void become_program(const ProgramRequest& request, ProgramWords& words, int stdout_fd, int stderr_fd,
                                 int status_fd) {
  const int input = ::open("/dev/null", O_RDONLY);
  if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(stdout_fd, STDOUT_FILENO) < 0 ||
      ::dup2(stderr_fd, STDERR_FILENO) < 0)
    fail_in_child(status_fd);
  if (!request.directory.empty() && ::chdir(request.directory.c_str()) != 0) fail_in_child(status_fd);
  if (request.run_as) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(request.run_as->gid) != 0 || ::setuid(request.run_as->uid) != 0)
      fail_in_child(status_fd);
  }
  ::execve(words.argv[0], words.argv.data(), words.envp.data());
  fail_in_child(status_fd);
}

pid_t fork_program(const ProgramRequest& request, ProgramWords& words, int stdout_fd, int stderr_fd) {
  Pipe status = make_pipe(request);
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    close_fd(status.read);
    close_fd(status.write);
    throw Error(what_failed(request, error));
  }
  if (child == 0) become_program(request, words, stdout_fd, stderr_fd, status.write);
  close_fd(status.write);
  int error = 0;
  ssize_t got;
  while ((got = ::read(status.read, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close_fd(status.read);
  if (got > 0) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw Error(what_failed(request, error));
  }
  return child;
}

pid_t spawn_program(const ProgramRequest& request, ProgramWords& words, int stdout_fd, int stderr_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
  if (!request.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.directory.c_str());
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, words.argv[0], &actions, nullptr, words.argv.data(), words.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw Error(what_failed(request, spawned));
  return child;
}

}  // namespace

std::string ProgramResult::outcome() const {
  if (exit_status) return "exit status " + std::to_string(*exit_status);
  if (signal) return "killed by signal " + std::to_string(*signal);
  return "not run";
}

RunningProgram::RunningProgram(pid_t pid, int output_fd, int errors_fd, std::chrono::steady_clock::time_point started)
    : pid_(pid), output_fd_(output_fd), errors_fd_(errors_fd), started_(started) {}

RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_fd_(std::exchange(other.output_fd_, no_fd)),
      errors_fd_(std::exchange(other.errors_fd_, no_fd)),
      started_(other.started_) {}

RunningProgram::~RunningProgram() {
  close_fd(output_fd_);
  close_fd(errors_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void RunningProgram::send_signal(int signal_number) const {
  if (pid_ > 0) ::kill(pid_, signal_number);
}

ProgramResult RunningProgram::wait() {
  ProgramResult result;
  struct Stream {
    int* fd;
    std::string* text;
  };
  std::vector<Stream> open;
  if (output_fd_ != no_fd) open.push_back({&output_fd_, &result.output});
  if (errors_fd_ != no_fd) open.push_back({&errors_fd_, &result.errors});
  char buffer[65536];
  while (!open.empty()) {
    std::vector<pollfd> polled;
    for (const Stream& stream : open) polled.push_back({*stream.fd, POLLIN, 0});
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = polled.size(); i-- > 0;) {
      if (polled[i].revents == 0) continue;
      const ssize_t got = ::read(*open[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        open[i].text->append(buffer, static_cast<size_t>(got));
      } else {
        close_fd(*open[i].fd);
        open.erase(open.begin() + static_cast<long>(i));
      }
    }
  }
  for (const Stream& stream : open) close_fd(*stream.fd);

  int status = 0;
  struct rusage usage {};
  while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  result.elapsed = std::chrono::steady_clock::now() - started_;
  result.peak_memory = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // Linux counts KiB
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

RunningProgram start_program(const ProgramRequest& request) {
  ProgramWords words(request);
  Pipe output;
  Pipe errors;
  int stdout_fd = no_fd;
  int stderr_fd = no_fd;
  auto close_all = [&] {
    close_fd(output.read);
    close_fd(output.write);
    close_fd(errors.read);
    close_fd(errors.write);
    if (request.output == ProgramRequest::Output::to_file) close_fd(stdout_fd);
  };
  try {
    if (request.output == ProgramRequest::Output::to_file) {
      stdout_fd = ::open(request.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, output_file_mode);
      if (stdout_fd < 0)
        throw Error("cannot run " + request.program.string() + ": its output file " + request.output_file.string() +
                    ": " + system_error_text(errno));
    } else {
      output = make_pipe(request);
      stdout_fd = output.write;
    }
    if (request.output == ProgramRequest::Output::merged) {
      stderr_fd = output.write;
    } else {
      errors = make_pipe(request);
      stderr_fd = errors.write;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = request.run_as ? fork_program(request, words, stdout_fd, stderr_fd)
                                       : spawn_program(request, words, stdout_fd, stderr_fd);
    RunningProgram running(child, std::exchange(output.read, no_fd), std::exchange(errors.read, no_fd), started);
    close_all();
    return running;
  } catch (...) {
    close_all();
    throw;
  }
}

ProgramResult run_program(const ProgramRequest& request) { return start_program(request).wait(); }

ProgramResult run_checked(const ProgramRequest& request) {
  ProgramResult result = run_program(request);
  if (!result.succeeded()) {
    std::string command = request.program.string();
    for (const std::string& argument : request.arguments) command += " " + argument;
    const std::string& messages = request.output == ProgramRequest::Output::merged ? result.output : result.errors;
    throw Error(command + ": " + result.outcome() + (messages.empty() ? "" : "\n" + messages));
  }
  return result;
}

}  // namespace tavrine::host

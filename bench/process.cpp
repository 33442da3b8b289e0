/*
 * Starts a program with posix_spawn, gathers what it writes through pipes, then reaps it and
 * records how it ended and how long it took. The parent closes its write ends before draining,
 * since a pipe reaches its end only when no writer is left. It waits for the child after draining,
 * because a child blocked on a full pipe would not exit. run_program reports a failing exit in its
 * result; run_checked turns it into an exception.
 */
#include "bench/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench/bench_error.h"

extern char** environ;

namespace tavrine::bench {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

// Reads both pipes to their ends, whichever the program writes first.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  struct Stream {
    int fd;
    std::string* text;
  };
  std::vector<Stream> open;
  if (out_fd >= 0) open.push_back({out_fd, &out});
  open.push_back({err_fd, &err});
  char buffer[65536];
  while (!open.empty()) {
    // Rebuilt on each round so that polled[i] describes open[i], also after a stream was dropped.
    std::vector<pollfd> polled;
    for (const Stream& stream : open) polled.push_back({stream.fd, POLLIN, 0});
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Going from the back keeps the two lists paired: erasing entry i moves only later entries,
    // which are already handled.
    for (size_t i = polled.size(); i-- > 0;) {
      // Any event leads to a read, including the hang-up that poll reports unasked; the read then
      // returns what is left, or 0 at the end.
      if (polled[i].revents == 0) continue;
      const ssize_t got = ::read(open[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(open[i].fd);
        open.erase(open.begin() + static_cast<long>(i));
      } else {
        open[i].text->append(buffer, static_cast<size_t>(got));
      }
    }
  }
}

}  // namespace

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const OutputTo& output) {
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must not change or grow until the spawn
  // is done.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // Close-on-exec keeps the pipe descriptors themselves out of the new program; the copies made by
  // dup2 below do not carry the flag and stay open there.
  if ((output.capture && ::pipe2(out_pipe, O_CLOEXEC) != 0) || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw BenchError("cannot make a pipe for " + program.string() + ": " + errno_text(errno));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output.capture) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output.capture) ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // posix_spawn returns its error number, so the message uses `spawned` and not errno.
  if (spawned != 0) {
    if (output.capture) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    throw BenchError("cannot run " + program.string() + ": " + errno_text(spawned));
  }

  ProgramRun run;
  drain(output.capture ? out_pipe[0] : -1, err_pipe[0], run.output, run.errors);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The time spans the spawn, the reading of the output and the wait for the exit.
  run.elapsed = std::chrono::steady_clock::now() - start;
  if (WIFEXITED(status)) {
    run.succeeded = WEXITSTATUS(status) == 0;
    run.outcome = "exit status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    // `succeeded` keeps its initial false here.
    run.outcome = "killed by signal " + std::to_string(WTERMSIG(status));
  }
  return run;
}

ProgramRun run_checked(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const OutputTo& output) {
  ProgramRun run = run_program(program, arguments, output);
  if (!run.succeeded) {
    // The words are joined by plain spaces without quoting, for the message only.
    std::string command = program.string();
    for (const std::string& argument : arguments) command += " " + argument;
    throw BenchError(command + ": " + run.outcome + (run.errors.empty() ? "" : "\n" + run.errors));
  }
  return run;
}

}  // namespace tavrine::bench

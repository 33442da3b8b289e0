// Running a program as the tools and tests do: arguments passed as they are, the outputs where
// they were asked to go, the way the program ended, and a refusal when it cannot start.
#include "host/program_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "host/error.h"
#include "host/input_file.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::host {
namespace {

using Output = ProgramRequest::Output;

// The script is a single argument after -c, so it needs no quoting of its own. Output stays at its
// default, which keeps the two streams apart, unless a test changes it.
ProgramRequest shell(const std::string& script) { return {.program = "/bin/sh", .arguments = {"-c", script}}; }

TEST(ProgramRunner, PassesArgumentsAsTheyAreWithoutAShell) {
  // printf repeats its format until the arguments run out, so each one shows in its own brackets.
  // A shell in between would split "two words", expand $HOME, strip the quotes and cut the command
  // at the semicolon; the empty argument must still arrive, as "[]".
  const ProgramResult result = run_program(
      {.program = "/usr/bin/printf", .arguments = {"[%s]", "two words", "$HOME", "'quoted'", "a;b", ""}});
  EXPECT_TRUE(result.succeeded()) << result.outcome();
  EXPECT_EQ(result.output, "[two words][$HOME]['quoted'][a;b][]");
}

TEST(ProgramRunner, KeepsStandardOutputAndErrorApartOrMergedInOrder) {
  // The lines alternate between the streams, so the merged text is right only if both go to one
  // place as they are written. Collected separately and joined afterwards, they would come out as
  // out1, out2, err1, err2.
  const std::string script = "echo out1; echo err1 >&2; echo out2; echo err2 >&2";
  const ProgramResult apart = run_program(shell(script));
  EXPECT_EQ(apart.output, "out1\nout2\n");
  EXPECT_EQ(apart.errors, "err1\nerr2\n");

  ProgramRequest merged = shell(script);
  merged.output = Output::merged;
  const ProgramResult together = run_program(merged);
  EXPECT_EQ(together.output, "out1\nerr1\nout2\nerr2\n");
  EXPECT_EQ(together.errors, "");
}

TEST(ProgramRunner, SendsStandardOutputToAFile) {
  testing::ScratchDir scratch;
  ProgramRequest request = shell("echo to the file; echo to the errors >&2");
  request.output = Output::to_file;
  request.output_file = scratch / "out.txt";
  const ProgramResult result = run_program(request);
  // Only standard output goes to the file; standard error is still returned in the result.
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "to the errors\n");
  const std::vector<uint8_t> file = read_file(scratch / "out.txt");
  EXPECT_EQ(std::string(file.begin(), file.end()), "to the file\n");
}

TEST(ProgramRunner, RunsInTheDirectoryWithTheAddedEnvironmentAndNoInput) {
  testing::ScratchDir scratch;
  // cat is there to read standard input: it ends at once only if there is none, and would
  // otherwise wait or print what it was given before "end".
  ProgramRequest request = shell("pwd; echo \"$TAVRINE_ADDED/$HOME\"; cat; echo end");
  request.directory = scratch.path();
  // The second entry names a variable that is normally set already, so the added value has to win
  // over the inherited one.
  request.environment = {"TAVRINE_ADDED=added", "HOME=replaced"};
  const ProgramResult result = run_program(request);
  // The shell prints its folder with links resolved, so a scratch path that goes through a link
  // has to be resolved before comparing.
  EXPECT_EQ(result.output, std::filesystem::canonical(scratch.path()).string() + "\nadded/replaced\nend\n");
}

TEST(ProgramRunner, TellsHowTheProgramEnded) {
  const ProgramResult failed = run_program(shell("exit 3"));
  EXPECT_FALSE(failed.succeeded());
  EXPECT_EQ(failed.exit_status, 3);
  EXPECT_EQ(failed.outcome(), "exit status 3");

  // $$ is the shell's own process number, so the shell itself dies by the signal instead of
  // exiting with a status.
  const ProgramResult killed = run_program(shell("kill -TERM $$"));
  EXPECT_FALSE(killed.succeeded());
  EXPECT_EQ(killed.signal, SIGTERM);
  EXPECT_EQ(killed.outcome(), "killed by signal 15");
}

// dd holds its whole block in memory.
TEST(ProgramRunner, TellsTheMostMemoryTheProgramHeld) {
  constexpr std::uint64_t block = 64 << 20;
  const ProgramResult large =
      run_program({.program = "/bin/dd",
                   .arguments = {"if=/dev/zero", "of=/dev/null", "count=1", "bs=" + std::to_string(block)}});
  ASSERT_TRUE(large.succeeded()) << large.errors;
  // The block is 64 × 2^20 = 67108864 bytes, and dd must have filled all of it from /dev/zero, so
  // its peak cannot be lower.
  EXPECT_GE(large.peak_memory, block);
  // The small program runs after the large one on purpose: a figure that was the highest among all
  // children so far would still be at least the block's size.
  const ProgramResult small = run_program({.program = "/bin/true"});
  EXPECT_GT(small.peak_memory, 0u);
  EXPECT_LT(small.peak_memory, block);
}

TEST(ProgramRunner, AStartedProgramCanBeSignalled) {
  RunningProgram sleeper = start_program({.program = "/bin/sleep", .arguments = {"30"}});
  sleeper.send_signal(SIGINT);
  const ProgramResult result = sleeper.wait();
  EXPECT_EQ(result.signal, SIGINT);
  // The sleep would last 30 seconds, so ending within 20 shows that the signal cut it short.
  EXPECT_LT(result.elapsed, std::chrono::seconds(20));
}

TEST(ProgramRunner, RefusesWhatCannotStartNamingTheProgram) {
  testing::ScratchDir scratch;
  // In the second case the program exists and the folder does not. The system's reason is the same
  // in both, so the message has to name the folder to tell them apart.
  const struct {
    ProgramRequest request;
    std::string message;
  } cases[] = {
      {{.program = scratch / "absent"}, "cannot run " + (scratch / "absent").string() + ": No such file or directory"},
      {{.program = "/bin/true", .directory = scratch / "absent"},
       "cannot run /bin/true in " + (scratch / "absent").string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      run_program(c.request);
      // ADD_FAILURE notes the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.message << ": started";
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(ProgramRunner, RunCheckedThrowsWithTheCommandAndItsErrors) {
  try {
    run_checked(shell("echo why >&2; exit 1"));
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    // The message is the command with its arguments joined by spaces, not quoted, then the
    // outcome, then what the program wrote to standard error with its own newline.
    EXPECT_EQ(std::string(error.what()), "/bin/sh -c echo why >&2; exit 1: exit status 1\nwhy\n");
  }
}

// Root may read anything, so a check that a user is refused a file runs as another user.
TEST(ProgramRunner, RunsAsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
  ProgramRequest request{.program = "/usr/bin/id", .arguments = {"-u"}};
  request.run_as = ProgramRequest::User{65534, 65534};
  const ProgramResult result = run_program(request);
  EXPECT_EQ(result.output, "65534\n") << result.errors;

  // run_as is still set, so a program that cannot be started as the other user must also reach the
  // caller as an Error, not as a result with an exit status.
  request.program = "/nonexistent/program";
  EXPECT_THROW(run_program(request), Error);
}

}  // namespace
}  // namespace tavrine::host

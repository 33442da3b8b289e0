// tavrine-sim as scripts use it: standard output is exactly the console, the exit status says how
// the run ended, --json and --dump write their files, and bad usage is refused with status 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/input_file.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "host/version.h"
#include "platform/memory_map.h"
#include "sim/sim_command_line.h"
#include "tests/sim/fixtures.h"
#include "tests/sim/fixtures/fixture_layout.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {
namespace {

using ::testing::HasSubstr;

// Starts the simulator as a child process and compares its exit status, its two output streams and
// the files it writes with expected values. run_command makes one process per call and returns
// this record, so runs share no state; files pass through a ScratchDir and are read back from
// there. Two tables feed the parameterised suites, one of boards that run and one of command lines
// that are refused. The budget test calls parse_command_line in process, where the chosen limit
// can be read directly.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// A process that gives no exit status becomes -1, which matches none of the statuses expected
// here, so such a run fails its test.
Result run_command(const std::vector<std::string>& arguments) {
  const host::ProgramResult result =
      host::run_program({.program = TAVRINE_SIM_COMMAND, .arguments = arguments});
  return {result.exit_status.value_or(-1), result.output, result.errors};
}

std::string elf(const std::string& name) { return sim_fixture(name).string(); }

std::string file_text(const std::filesystem::path& file) { return text_of(host::read_file(file)); }

// Both ends are in decimal and the upper one is exclusive: equal ends, as in
// 2147487744-2147487744, make the empty range that EmptyWatch expects to be refused.
std::string range(uint32_t begin, uint32_t end) { return std::to_string(begin) + "-" + std::to_string(end); }

struct Run {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string console;
};

void PrintTo(const Run& run, std::ostream* out) { *out << run.name; }

class CommandRun : public ::testing::TestWithParam<Run> {};

TEST_P(CommandRun, PrintsTheConsoleAndEndsWithItsStatus) {
  const Result result = run_command(GetParam().arguments);
  EXPECT_EQ(result.status, GetParam().status) << result.err;
  EXPECT_EQ(result.out, GetParam().console);
  EXPECT_THAT(result.err, HasSubstr("tavrine-sim: "));
}

// The statuses are 10 for a halt before the kernel, 0 when the kernel is reached, 20 for a fault
// and 30 for a spent instruction budget. With --follow the run goes on past the kernel's entry, so
// reenter.elf prints a second line. The AfterEquals cases expect the same results from the other
// spelling of an option's value. The byte 0xE9 is not valid UTF-8 on its own and must come through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CommandRun,
    ::testing::Values(
        Run{"HaltedBeforeTheKernel", {elf("console_hello.elf")}, 10, "Hello, board\n\xe9\n"},
        Run{"KernelEntered", {elf("reenter.elf")}, 0, "loader\n"},
        Run{"FollowedToTheKernelsHalt", {elf("reenter.elf"), "--follow"}, 0, "loader\nkernel\n"},
        Run{"Fault", {elf("faults.elf"), "--args", "3,0,0,0"}, 20, ""},
        Run{"Budget", {elf("spin.elf"), "--args", "0x100000,0,0,0", "--max-insns", "1000"}, 30, ""},
        Run{"Raw",
            {"--raw", elf("console_hello_raw.bin"), "--load-address",
             std::to_string(SIM_FIXTURE_RAW_ADDRESS)},
            10,
            "Hello, board\n\xe9\n"},
        Run{"ValuesAfterEquals",
            {"--raw=" + elf("console_hello_raw.bin"),
             "--load-address=" + std::to_string(SIM_FIXTURE_RAW_ADDRESS)},
            10,
            "Hello, board\n\xe9\n"},
        Run{"BudgetAfterEquals", {elf("spin.elf"), "--args=0x100000,0,0,0", "--max-insns=1000"}, 30, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Command, HelpGoesToStandardOutput) {
  const Result result = run_command({"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, tavrine::sim::usage_text());
  EXPECT_THAT(result.out, HasSubstr("--uart-busy-reads N"));
  EXPECT_EQ(result.err, "");
}

TEST(Command, VersionNamesTheToolAndTheProject) {
  const Result result = run_command({"--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, host::version_line("tavrine-sim") + "\n");
  // The check above takes its expected text from version_line() and would accept a wrong version
  // there; this one compares with the project version itself.
  EXPECT_TRUE(result.out.starts_with("tavrine-sim " TAVRINE_PROJECT_VERSION)) << result.out;
  EXPECT_EQ(result.err, "");
}

TEST(Command, SaysOnceThatThereIsNoInput) {
  const Result result = run_command({});
  EXPECT_EQ(result.status, 2);
  // Equality is what proves "once": a repeated message would still contain the text.
  EXPECT_EQ(result.err, "tavrine-sim: no input: give FILE.elf or --raw FILE --load-address ADDR\n");
}

// A real 16.7 MB kernel's boot (Debian 12's malta kernel), in instructions.
constexpr uint64_t real_kernel_boot = 1'354'003'264;

// --follow alone fills in the default budget, an explicit --max-insns wins over it, and without
// either there is no limit. Four real boots are 5,416,013,056 instructions, more than 32 bits
// hold, so the budget has to stay a 64-bit value.
TEST(Command, FollowWithoutABudgetGetsOneThatHoldsARealBootAndMore) {
  using sim::parse_command_line;
  EXPECT_EQ(parse_command_line({"--follow", "k.elf"}).config.max_instructions, sim::default_follow_budget);
  EXPECT_GE(sim::default_follow_budget, 4 * real_kernel_boot);
  EXPECT_EQ(parse_command_line({"--follow", "--max-insns", "5", "k.elf"}).config.max_instructions, 5u);
  EXPECT_EQ(parse_command_line({"k.elf"}).config.max_instructions, std::nullopt);
  EXPECT_THAT(sim::usage_text(), HasSubstr("with --follow " + std::to_string(sim::default_follow_budget)));
}

TEST(Command, JsonReportHasTheKeysScriptsUse) {
  ScratchDir dir;
  const auto json_file = dir / "report.json";
  const Result result = run_command({elf("console_hello.elf"), "--args", "1,0x2,3,4", "--count",
                                     "--trace-cache", "--json", json_file.string()});
  ASSERT_EQ(result.status, 10) << result.err;
  const std::string json = file_text(json_file);
  // The fragments fix key names, spacing and the order of neighbouring keys, but leave open values
  // such as pc and the instruction count. The registers at, s8 and ra are expected as 0xBAD00000
  // plus their numbers 1, 30 and 31. The console is in hexadecimal, which keeps its lone 0xE9 byte
  // out of the JSON text.
  for (const char* fragment :
       {"{\"outcome\": \"halted\", \"pc\": ", "\"regs\": {\"zero\": 0, \"at\": 3134193665, ",
        "\"a0\": 1, \"a1\": 2, \"a2\": 3, \"a3\": 4, ", "\"s8\": 3134193694, \"ra\": 3134193695}",
        "\"cp0\": {\"status\": 4194308, \"cause\": 0, \"count\": 0, \"compare\": 0, \"watchlo\": 0, "
        "\"watchhi\": ",
        "\"kernel_entered\": false", "\"console_hex\": \"48656c6c6f2c20626f6172640ae90a\"",
        "\"uart_violations\": []", "\"instructions\": ", "\"cache_runs\": []", "\"syncs\": []",
        "\"cp0_writes\": []"}) {
    EXPECT_THAT(json, HasSubstr(fragment));
  }
  // Watch keys are left out when no watch is set, whereas the cache keys appear even with empty
  // lists.
  EXPECT_EQ(json.find("watch_count"), std::string::npos) << "no watches were asked for";
}

TEST(Command, JsonReportsTracesWatchesAndFaults) {
  ScratchDir dir;
  const auto sweep = dir / "sweep.json";
  // The first run is 64 lines of 32 bytes from 0x80100000, so its last line starts at 0x80100000 +
  // 63 * 32 = 0x801007E0. Two operations on each line make 128 before the first sync; four more
  // lines with one operation each bring the second to 132.
  ASSERT_EQ(run_command({elf("cache_sweep.elf"), "--trace-cache", "--json", sweep.string()}).status, 10);
  EXPECT_THAT(
      file_text(sweep),
      HasSubstr(
          "\"cache_runs\": [{\"first\": 2148532224, \"last\": 2148534240, \"lines\": 64, \"ops\": [21, 16]}, "
          "{\"first\": 2686451712, \"last\": 2686451808, \"lines\": 4, \"ops\": [21]}], "
          "\"syncs\": [128, 132]"));

  // Two hits are counted but only the first is spelled out, a write to 0x80000800 from 0x8000100C;
  // the comma ending the expected text shows that another entry follows.
  const auto watched = dir / "watched.json";
  ASSERT_EQ(run_command({elf("watch_phases.elf"), "--watch-write",
                         range(TAVRINE_KSEG0_BASE, TAVRINE_KERNEL_LOAD_ADDRESS), "--json", watched.string()})
                .status,
            10);
  EXPECT_THAT(
      file_text(watched),
      HasSubstr(
          "\"watch_count\": 2, \"watch_hits\": [{\"kind\": \"write\", \"addr\": 2147485696, \"size\": 4, "
          "\"pc\": 2147487756}, "));

  // With 256 MiB of RAM, kseg0 is backed up to 0x80000000 + 0x10000000 = 0x90000000, so this write
  // hits the first byte past RAM.
  const auto fault = dir / "fault.json";
  ASSERT_EQ(run_command({elf("faults.elf"), "--args", "2,0,0,0", "--json", fault.string()}).status, 20);
  EXPECT_THAT(
      file_text(fault),
      HasSubstr("\"fault\": {\"kind\": \"unmapped-write\", \"description\": \"4-byte write to unmapped "
                "0x90000000\", \"address\": 2415919104}"));
}

TEST(Command, DumpWritesGuestMemory) {
  ScratchDir dir;
  const auto dump = dir / "program.bin";
  const Result result = run_command({elf("console_hello.elf"), "--dump",
                                     std::to_string(TAVRINE_KERNEL_LOAD_ADDRESS) + ":96:" + dump.string()});
  ASSERT_EQ(result.status, 10) << result.err;
  const std::vector<uint8_t> program = host::read_file(sim_fixture("console_hello.elf"));
  // The 96 dumped bytes lie at 0x1000 to 0x1060 in the ELF file. They match after the run only as
  // long as the program does not write over itself.
  EXPECT_EQ(host::read_file(dump), std::vector<uint8_t>(program.begin() + 0x1000, program.begin() + 0x1060));
}

TEST(Command, AnUnwritableOutputFailsBeforeTheRunNamingTheReason) {
  ScratchDir dir;
  const auto missing = dir / "no such folder" / "out";
  const std::vector<std::string> outputs[] = {{"--json", missing.string()},
                                              {"--dump", "0x80001000:16:" + missing.string()}};
  for (std::vector<std::string> arguments : outputs) {
    arguments.push_back(elf("console_hello.elf"));
    const Result result = run_command(arguments);
    EXPECT_EQ(result.status, 2);
    // The fixture prints when it runs, so an empty standard output shows that the output path was
    // tried first.
    EXPECT_EQ(result.out, "") << "the board ran";
    EXPECT_EQ(result.err, "tavrine-sim: " + missing.string() + ": cannot write: No such file or directory\n");
  }
}

// A link is written through and stays; a file named like a temporary one is the user's.
TEST(Command, WritesThroughALinkAndLeavesTheUsersOtherFilesAlone) {
  ScratchDir dir;
  host::write_file_atomically(dir / "report.json.partial", std::string_view("mine"));
  // The target is relative, so it is looked up beside the link, and it does not exist yet: the
  // dump has to create memory.bin through a dangling link.
  std::filesystem::create_symlink("memory.bin", dir / "link.bin");
  const Result result = run_command({elf("console_hello.elf"), "--json", (dir / "report.json").string(),
                                     "--dump", "0x80001000:16:" + (dir / "link.bin").string()});
  ASSERT_EQ(result.status, 10) << result.err;
  EXPECT_EQ(file_text(dir / "report.json.partial"), "mine");
  EXPECT_THAT(file_text(dir / "report.json"), HasSubstr("{\"outcome\": \"halted\""));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bin"));
  EXPECT_EQ(host::read_file(dir / "memory.bin").size(), 16u);
  // The four entries are the user's .partial file, report.json, the link and its target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4)
      << "a temporary file was left";
}

TEST(Command, JsonToStandardOutputFollowsTheConsole) {
  const Result result = run_command({elf("console_hello.elf"), "--json", "/dev/stdout"});
  EXPECT_EQ(result.status, 10) << result.err;
  // Both texts share one stream, so the console has to be flushed before the report is written, or
  // buffering could reverse them.
  EXPECT_TRUE(result.out.starts_with("Hello, board\n\xe9\n{\"outcome\": \"halted\"")) << result.out;
  // Renaming a finished file into place would replace this link with a regular file if the user
  // may write to /dev.
  EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
}

struct Misuse {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
};

void PrintTo(const Misuse& misuse, std::ostream* out) { *out << misuse.name; }

class CommandMisuse : public ::testing::TestWithParam<Misuse> {};

TEST_P(CommandMisuse, IsRefusedWithStatusTwoAndWritesNothing) {
  ScratchDir dir;
  std::vector<std::string> arguments = {"--json", (dir / "report.json").string()};
  // The case's arguments come after --json because MissingValue needs its option to be last; with
  // --json behind it, --max-insns would have a word to take as its value.
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const Result result = run_command(arguments);
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.json"));
}

// Give a new case a single mistake, since the test looks for one message. Some values sit just
// past a limit: 0x100000000 is one more than 32 bits hold, and 481 MiB is one over the maximum.
// The 64 bytes from 0x9FFFFFF0 start beyond the default RAM and end past kseg0, at 0xA0000030.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CommandMisuse,
    ::testing::Values(
        Misuse{"NoInput", {}, "no input"},
        Misuse{"UnknownOption", {elf("console_hello.elf"), "--fast"}, "--fast: unknown option"},
        Misuse{
            "NotANumber", {elf("console_hello.elf"), "--fill", "0xZZ"}, "--fill: \"0xZZ\" is not a number"},
        Misuse{"TooLarge",
               {elf("console_hello.elf"), "--status", "0x100000000"},
               "--status: 0x100000000 is too large"},
        Misuse{"ThreeArgs", {elf("console_hello.elf"), "--args", "1,2,3"}, "is not four values"},
        Misuse{"NoRam", {elf("console_hello.elf"), "--ram", "0"}, "--ram: the board needs at least 1 MiB"},
        Misuse{"TooMuchRam",
               {elf("console_hello.elf"), "--ram", "481"},
               "--ram: 481 is too large (at most 480)"},
        Misuse{"RawWithoutAddress", {"--raw", elf("console_hello_raw.bin")}, "--raw: needs --load-address"},
        Misuse{"EmptyWatch",
               {elf("console_hello.elf"), "--watch-read",
                range(TAVRINE_KERNEL_LOAD_ADDRESS, TAVRINE_KERNEL_LOAD_ADDRESS)},
               "is empty"},
        Misuse{"DumpOutsideRam",
               {elf("console_hello.elf"), "--dump", "0x9FFFFFF0:64:x.bin"},
               "is not wholly RAM"},
        Misuse{"MissingValue", {elf("console_hello.elf"), "--max-insns"}, "--max-insns: needs a value"},
        Misuse{
            "NotAnElf", {elf("console_hello_raw.bin")}, elf("console_hello_raw.bin") + ": not an ELF file"},
        Misuse{"FlagWithAValue", {elf("console_hello.elf"), "--follow=yes"}, "--follow: takes no value"},
        Misuse{
            "NothingAfterEquals", {elf("console_hello.elf"), "--fill="}, "--fill: needs a value after '='"},
        Misuse{"UnknownOptionWithAValue", {elf("console_hello.elf"), "--fast=1"}, "--fast: unknown option"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrine::testing

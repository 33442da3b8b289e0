// tavrine-sim as scripts use it: standard output is exactly the console, the exit status says how
// the run ended, --json and --dump write their files, and bad usage is refused with status 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/memory_map.h"
#include "sim/sim_command_line.h"
#include "tests/sim/fixtures.h"
#include "tests/sim/fixtures/fixture_layout.h"

namespace {

using sim_test::fixture;
using sim_test::read_bytes;
using sim_test::text_of;
using testing::HasSubstr;

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result run_command(const sim_test::ScratchDir& dir, const std::string& arguments) {
  const auto out = dir / "stdout";
  const auto err = dir / "stderr";
  const std::string command = std::string("'") + TAVRINE_SIM_COMMAND + "' " + arguments + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text_of(read_bytes(out)), text_of(read_bytes(err))};
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string range(uint32_t begin, uint32_t end) { return std::to_string(begin) + "-" + std::to_string(end); }

struct Run {
  const char* name;
  std::string arguments;
  int status;
  std::string console;
};

void PrintTo(const Run& run, std::ostream* out) { *out << run.name; }

class CommandRun : public testing::TestWithParam<Run> {};

TEST_P(CommandRun, PrintsTheConsoleAndEndsWithItsStatus) {
  sim_test::ScratchDir dir;
  const Result result = run_command(dir, GetParam().arguments);
  EXPECT_EQ(result.status, GetParam().status) << result.err;
  EXPECT_EQ(result.out, GetParam().console);
  EXPECT_THAT(result.err, HasSubstr("tavrine-sim: "));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CommandRun,
    testing::Values(
        Run{"HaltedBeforeTheKernel", quoted(fixture("console_hello.elf")), 10, "Hello, board\n\xe9\n"},
        Run{"KernelEntered", quoted(fixture("reenter.elf")), 0, "loader\n"},
        Run{"FollowedToTheKernelsHalt", quoted(fixture("reenter.elf")) + " --follow", 0, "loader\nkernel\n"},
        Run{"Fault", quoted(fixture("faults.elf")) + " --args 3,0,0,0", 20, ""},
        Run{"Budget", quoted(fixture("spin.elf")) + " --args 0x100000,0,0,0 --max-insns 1000", 30, ""},
        Run{"Raw",
            "--raw " + quoted(fixture("console_hello_raw.bin")) + " --load-address " +
                std::to_string(SIM_FIXTURE_RAW_ADDRESS),
            10, "Hello, board\n\xe9\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Command, HelpGoesToStandardOutput) {
  sim_test::ScratchDir dir;
  const Result result = run_command(dir, "--help");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, tavrine::sim::usage_text());
  EXPECT_THAT(result.out, HasSubstr("--uart-busy-reads N"));
  EXPECT_EQ(result.err, "");
}

TEST(Command, JsonReportHasTheKeysScriptsUse) {
  sim_test::ScratchDir dir;
  const auto json_file = dir / "report.json";
  const Result result =
      run_command(dir, quoted(fixture("console_hello.elf")) +
                           " --args 1,0x2,3,4 --count --trace-cache --json " + quoted(json_file));
  ASSERT_EQ(result.status, 10) << result.err;
  const std::string json = text_of(read_bytes(json_file));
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
  EXPECT_EQ(json.find("watch_count"), std::string::npos) << "no watches were asked for";
}

TEST(Command, JsonReportsTracesWatchesAndFaults) {
  sim_test::ScratchDir dir;
  const auto sweep = dir / "sweep.json";
  ASSERT_EQ(
      run_command(dir, quoted(fixture("cache_sweep.elf")) + " --trace-cache --json " + quoted(sweep)).status,
      10);
  EXPECT_THAT(
      text_of(read_bytes(sweep)),
      HasSubstr(
          "\"cache_runs\": [{\"first\": 2148532224, \"last\": 2148534240, \"lines\": 64, \"ops\": [21, 16]}, "
          "{\"first\": 2686451712, \"last\": 2686451808, \"lines\": 4, \"ops\": [21]}], "
          "\"syncs\": [128, 132]"));

  const auto watched = dir / "watched.json";
  ASSERT_EQ(run_command(dir, quoted(fixture("watch_phases.elf")) + " --watch-write " +
                                 range(TAVRINE_KSEG0_BASE, TAVRINE_KERNEL_LOAD_ADDRESS) + " --json " +
                                 quoted(watched))
                .status,
            10);
  EXPECT_THAT(
      text_of(read_bytes(watched)),
      HasSubstr(
          "\"watch_count\": 2, \"watch_hits\": [{\"kind\": \"write\", \"addr\": 2147485696, \"size\": 4, "
          "\"pc\": 2147487756}, "));

  const auto fault = dir / "fault.json";
  ASSERT_EQ(
      run_command(dir, quoted(fixture("faults.elf")) + " --args 2,0,0,0 --json " + quoted(fault)).status, 20);
  EXPECT_THAT(
      text_of(read_bytes(fault)),
      HasSubstr("\"fault\": {\"kind\": \"unmapped-write\", \"description\": \"4-byte write to unmapped "
                "0x90000000\", \"address\": 2415919104}"));
}

TEST(Command, DumpWritesGuestMemory) {
  sim_test::ScratchDir dir;
  const auto dump = dir / "program.bin";
  const Result result =
      run_command(dir, quoted(fixture("console_hello.elf")) + " --dump " +
                           std::to_string(TAVRINE_KERNEL_LOAD_ADDRESS) + ":96:" + dump.string());
  ASSERT_EQ(result.status, 10) << result.err;
  const std::vector<uint8_t> elf = read_bytes(fixture("console_hello.elf"));
  EXPECT_EQ(read_bytes(dump), std::vector<uint8_t>(elf.begin() + 0x1000, elf.begin() + 0x1060));
}

struct Misuse {
  const char* name;
  std::string arguments;
  std::string message;
};

void PrintTo(const Misuse& misuse, std::ostream* out) { *out << misuse.name; }

class CommandMisuse : public testing::TestWithParam<Misuse> {};

TEST_P(CommandMisuse, IsRefusedWithStatusTwoAndWritesNothing) {
  sim_test::ScratchDir dir;
  const Result result =
      run_command(dir, "--json " + quoted(dir / "report.json") + " " + GetParam().arguments);
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CommandMisuse,
    testing::Values(
        Misuse{"NoInput", "", "no input"},
        Misuse{"UnknownOption", quoted(fixture("console_hello.elf")) + " --fast", "--fast: unknown option"},
        Misuse{"NotANumber", quoted(fixture("console_hello.elf")) + " --fill 0xZZ",
               "--fill: \"0xZZ\" is not a number"},
        Misuse{"TooLarge", quoted(fixture("console_hello.elf")) + " --status 0x100000000",
               "--status: 0x100000000 is too large"},
        Misuse{"ThreeArgs", quoted(fixture("console_hello.elf")) + " --args 1,2,3", "is not four values"},
        Misuse{"NoRam", quoted(fixture("console_hello.elf")) + " --ram 0",
               "--ram: the board needs at least 1 MiB"},
        Misuse{"TooMuchRam", quoted(fixture("console_hello.elf")) + " --ram 481",
               "--ram: 481 is too large (at most 480)"},
        Misuse{"RawWithoutAddress", "--raw " + quoted(fixture("console_hello_raw.bin")),
               "--raw: needs --load-address"},
        Misuse{"EmptyWatch",
               quoted(fixture("console_hello.elf")) + " --watch-read " +
                   range(TAVRINE_KERNEL_LOAD_ADDRESS, TAVRINE_KERNEL_LOAD_ADDRESS),
               "is empty"},
        Misuse{"DumpOutsideRam", quoted(fixture("console_hello.elf")) + " --dump 0x9FFFFFF0:64:x.bin",
               "is not wholly RAM"},
        Misuse{"MissingValue", quoted(fixture("console_hello.elf")) + " --max-insns",
               "--max-insns: needs a value"},
        Misuse{"NotAnElf", quoted(fixture("console_hello_raw.bin")),
               fixture("console_hello_raw.bin").string() + ": not an ELF file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

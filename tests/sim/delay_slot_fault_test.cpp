// A CPU exception in a branch delay slot: Unicorn leaves the branch pending, so reading CP0
// afterwards once ran the program on from the branch target, and the report depended on how
// that went and on a timer. Every such run must end as the same fault with the same report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/lzma_sdk.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "platform/memory_map.h"
#include "tests/sim/fixtures.h"
#include "tests/sim/fixtures/fixture_layout.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {
namespace {

using namespace sim;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

// Enough runs to see a report that depends on timing: one such showed in 6 of 20 runs.
constexpr int repeated_runs = 20;

// j 0x80001000 with a reserved instruction in its delay slot.
const Bytes jump_to_itself = {0x00, 0x04, 0x00, 0x08, 0xFF, 0xFF, 0xFF, 0xFF};

// The first bytes of a gzip file that names its original file: read as code, a jump far into the
// kernel area, and in its delay slot the modification time, here a reserved instruction.
const Bytes gzip_header = {0x1F, 0x8B, 0x08, 0x08, 0xF2, 0x2B, 0x35, 0x6B, 0x00, 0x03, 'k', 'e', 'r', 'n', 0};

void expect_same_report(const Report& report, const Report& first) {
  EXPECT_EQ(report.outcome, first.outcome);
  EXPECT_EQ(report.state.pc, first.state.pc);
  EXPECT_EQ(report.state.regs, first.state.regs);
  EXPECT_EQ(report.state.cp0.status, first.state.cp0.status);
  EXPECT_EQ(report.state.cp0.cause, first.state.cp0.cause);
  EXPECT_EQ(report.state.cp0.watchlo, first.state.cp0.watchlo);
  EXPECT_EQ(report.state.cp0.watchhi, first.state.cp0.watchhi);
  EXPECT_EQ(report.instructions, first.instructions);
}

class FaultInADelaySlot : public ::testing::TestWithParam<uint32_t> {};

// The report shows the CP0 state the program left, however often the run is made.
TEST_P(FaultInADelaySlot, ReportsTheProgramsCp0StateEveryTime) {
  BoardConfig config;
  config.boot_args[0] = GetParam();
  config.count_instructions = true;
  const Report first = boot_fixture("faults.elf", config);
  ASSERT_EQ(first.outcome, Outcome::fault);
  EXPECT_EQ(first.state.cp0.watchlo, uint32_t{SIM_DELAY_SLOT_WATCHLO});
  for (int run = 1; run < repeated_runs / 4; ++run)
    expect_same_report(boot_fixture("faults.elf", config), first);
}

INSTANTIATE_TEST_SUITE_P(Branches, FaultInADelaySlot,
                         ::testing::Values(SIM_FAULT_DELAY_SLOT_JUMP, SIM_FAULT_DELAY_SLOT_BRANCH,
                                           SIM_FAULT_DELAY_SLOT_REGISTER));

host::ProgramResult run_sim(const std::vector<std::string>& arguments) {
  return host::run_program({.program = TAVRINE_SIM_COMMAND, .arguments = arguments});
}

TEST(FaultInADelaySlot, RawKernelEndsAsAFaultWithTheWholeReport) {
  ScratchDir dir;
  host::write_file_atomically(dir / "kernel.bin", jump_to_itself);
  for (int run = 0; run < repeated_runs / 4; ++run) {
    const host::ProgramResult result = run_sim({"--raw", (dir / "kernel.bin").string(), "--load-address",
                                                std::to_string(TAVRINE_KERNEL_LOAD_ADDRESS)});
    EXPECT_EQ(result.outcome(), "exit status 20") << result.errors;
    EXPECT_TRUE(result.errors.starts_with(
        "tavrine-sim: fault at 0x80001004: CPU exception 20 (reserved instruction)\n"))
        << result.errors;
    EXPECT_THAT(result.errors, HasSubstr("  cp0  status 0x00400004  cause 0x00000000"));
  }
}

// A gzip file packed as a kernel, as someone may do by mistake: the loader unpacks it and enters
// it, and the kernel faults at its second word.
TEST(FaultInADelaySlot, GzipFilePackedAsAKernelFaultsTheSameWayEveryRun) {
  ScratchDir dir;
  Bytes kernel = gzip_header;
  for (uint32_t state = 1; kernel.size() < 8192;) {
    state = state * 1664525 + 1013904223;
    kernel.push_back(static_cast<uint8_t>(state >> 24));
  }
  // tavrine-image refuses a gzip file given as a kernel; packed into a stream here, its bytes
  // still become the kernel, as those of any hand-made stream would.
  host::write_file_atomically(dir / "kernel.lzma", host::lzma_encode(kernel, {}));
  host::run_checked({.program = TAVRINE_IMAGE_TOOL,
                     .arguments = {"--stream", (dir / "kernel.lzma").string(), "-o", (dir / "out").string()},
                     .output = host::ProgramRequest::Output::merged});
  const auto image = dir / "out" / "loader.elf";

  BoardConfig config;
  config.follow = true;
  config.count_instructions = true;
  std::optional<Report> first;
  for (int run = 0; run < repeated_runs; ++run) {
    Simulator board(config);
    board.load_elf(image);
    const Report report = board.run();
    if (!first) {
      first = report;
      EXPECT_TRUE(report.kernel_entered);
      EXPECT_EQ(report.outcome, Outcome::fault);
      EXPECT_EQ(report.state.pc, TAVRINE_KERNEL_LOAD_ADDRESS + 4);
      ASSERT_TRUE(report.fault);
      EXPECT_EQ(report.fault->description, "CPU exception 20 (reserved instruction)");
    } else {
      expect_same_report(report, *first);
    }
  }

  const host::ProgramResult result = run_sim({"--follow", image.string()});
  EXPECT_EQ(result.outcome(), "exit status 20") << result.errors;
  EXPECT_THAT(result.errors,
              HasSubstr("tavrine-sim: fault at 0x80001004: CPU exception 20 (reserved instruction)\n"));
  EXPECT_THAT(result.errors, HasSubstr("  at the kernel entry (0x80001000):\n"));
}

}  // namespace
}  // namespace tavrine::testing

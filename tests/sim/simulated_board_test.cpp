// The simulated board, booting its own test programs (fixtures/) through the library: the boot
// firmware's hand-off, the console and UART rules, each kind of stop, the fault's PC, the cache
// and CP0 trace, watches, counting and the budget, raw mode and reading memory afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/memory_map.h"
#include "tests/sim/fixtures.h"
#include "tests/sim/fixtures/fixture_layout.h"

namespace tavrine::testing {
namespace {

using namespace sim;
using ::testing::HasSubstr;

// Load address of the ELF test programs and also, by default, the kernel entry the board watches
// for. The expected PCs below are written as offsets from it.
constexpr uint32_t entry = TAVRINE_KERNEL_LOAD_ADDRESS;
constexpr uint32_t soc_page = TAVRINE_UART_BASE & ~0xFFFu;  // the page of SoC registers that holds the UART

// Gives each hand-off value a distinct pattern, so a swapped argument or a register set from the
// wrong source shows up in the comparison.
TEST(SimulatedBoard, HandsOverAsTheBootFirmwareDoesAndRunsToTheHalt) {
  BoardConfig config;
  config.boot_args = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
  config.status = 0x1000FF01;
  config.fill_word = 0xC0FFEE00;
  Simulator board(config);
  board.load_elf(sim_fixture("console_hello.elf"));
  const Report report = board.run();

  EXPECT_EQ(report.outcome, Outcome::halted);
  EXPECT_FALSE(report.kernel_entered);
  // 0x1000FFFF encodes beq zero, zero with offset -1. The offset counts in words from the delay
  // slot, so the branch lands on itself.
  EXPECT_EQ(board.read_word(report.state.pc), 0x1000FFFFu) << "stopped on the branch to itself";
  EXPECT_EQ(text_of(report.console), "Hello, board\n\xe9\n");
  // "Hello, board" fills indexes 0 to 11 and the newline is 12, so index 13 is the byte 0xE9. The
  // console text keeps its low eight bits, while thr_words keeps the full 32-bit word.
  EXPECT_EQ(report.thr_words.at(13), 0xFFFFFFE9u) << "the byte loaded with lb reaches THR sign-extended";
  EXPECT_TRUE(report.uart_violations.empty());

  const CpuState& state = report.state;
  EXPECT_EQ(state.reg("zero"), 0u);
  EXPECT_EQ(state.reg("a0"), 0x11111111u);
  EXPECT_EQ(state.reg("a3"), 0x44444444u);
  // These registers must still hold their initial pattern at the halt, so console_hello.elf may
  // not use them. A change to that program that touches one of them fails here.
  for (unsigned number : {1, 2, 12, 16, 23, 25, 27, 28, 29, 30, 31}) {
    EXPECT_EQ(state.regs[number], register_fill(number)) << register_names[number];
  }
  // Spells out one fill value, so that the loop above does not merely compare register_fill with
  // itself: sp is register 29, or 0x1D, which appears in the low bits.
  EXPECT_EQ(state.reg("sp"), 0xBAD0001Du);
  // Both names mean register 30, so the lookup by name must accept either.
  EXPECT_EQ(state.reg("fp"), state.reg("s8"));
  EXPECT_EQ(state.cp0.status, 0x1000FF01u);

  // The segment lies over the fill; the rest of RAM still holds the fill.
  EXPECT_NE(board.read_word(entry), config.fill_word);
  // The word just below the load address shows that loading writes nothing in front of the
  // segment.
  EXPECT_EQ(board.read_word(entry - 4), config.fill_word);
  // Last word of the default RAM: 256 MiB from 0x80000000 ends at 0x90000000.
  EXPECT_EQ(board.read_word(0x8FFFFFFC), config.fill_word);
}

TEST(SimulatedBoard, WaitsOutATransmitterBusyFromPowerOn) {
  BoardConfig config;
  // The transmitter stays busy for 7 LSR reads after each character and for 25 reads from
  // power-on, so the program's very first write has to wait too.
  config.uart = {7, 25};
  const Report report = boot_fixture("console_hello.elf", config);
  EXPECT_EQ(text_of(report.console), "Hello, board\n\xe9\n");
  EXPECT_TRUE(report.uart_violations.empty());
}

TEST(SimulatedBoard, RecordsEveryKindOfUartViolation) {
  const Report report = boot_fixture("uart_misuse.elf");
  EXPECT_EQ(report.outcome, Outcome::halted);
  // A violation is recorded but the byte still goes out. That gives three Bs: the one being sent,
  // the one written too early, and the one from the 8-bit write.
  EXPECT_EQ(text_of(report.console), "ABBBC");
  ASSERT_EQ(report.uart_violations.size(), 4u);
  EXPECT_THAT(report.uart_violations[0],
              HasSubstr("THR write of 0x00000042 while the transmitter was still sending 0x42"));
  EXPECT_THAT(report.uart_violations[1], HasSubstr("8-bit write of 0x00000042 to UART offset 0x00 (THR)"));
  EXPECT_THAT(report.uart_violations[2], HasSubstr("32-bit read of UART offset 0x10"));
  EXPECT_THAT(report.uart_violations[3], HasSubstr("halt while the transmitter was still sending 0x43"));
}

// The firmware's jump and the loader's later jump reach the same address, so the address alone
// cannot tell them apart. The mark in s0 proves that the run went through the loader first and did
// not stop at power-on.
TEST(SimulatedBoard, KernelEntryIsAnArrivalOtherThanTheFirmwaresJump) {
  BoardConfig config;
  config.boot_args = {1, 2, 3, 4};
  config.count_instructions = true;
  Simulator board(config);
  board.load_elf(sim_fixture("reenter.elf"));
  const Report report = board.run();

  EXPECT_EQ(report.outcome, Outcome::kernel_entered);
  EXPECT_TRUE(report.kernel_entered);
  EXPECT_EQ(report.state.pc, entry);
  EXPECT_EQ(report.state.reg("s0"), uint32_t{SIM_REENTER_MARK}) << "stopped on the second arrival";
  // The third boot argument, still in a2 when the loader hands over.
  EXPECT_EQ(report.state.reg("a2"), 3u);
  EXPECT_EQ(text_of(report.console), "loader\n");
  EXPECT_TRUE(report.uart_violations.empty());
  ASSERT_TRUE(report.at_kernel_entry);
  // Without follow, the run ends at the arrival, so the snapshot taken there and the final state
  // must agree.
  EXPECT_EQ(report.at_kernel_entry->regs, report.state.regs);
  // Stopped before the kernel's first instruction: the word there has not run.
  EXPECT_EQ(board.read_word(report.state.pc), board.read_word(entry));
}

// With follow set, the arrival is recorded but does not end the run. The snapshot must keep the PC
// and registers of the arrival while the final state moves on to the kernel's own halt.
TEST(SimulatedBoard, FollowRunsTheKernelToItsOwnStop) {
  BoardConfig config;
  config.follow = true;
  const Report report = boot_fixture("reenter.elf", config);
  EXPECT_EQ(report.outcome, Outcome::halted);
  EXPECT_TRUE(report.kernel_entered);
  EXPECT_EQ(text_of(report.console), "loader\nkernel\n");
  ASSERT_TRUE(report.at_kernel_entry);
  EXPECT_EQ(report.at_kernel_entry->pc, entry);
  EXPECT_EQ(report.at_kernel_entry->reg("s0"), uint32_t{SIM_REENTER_MARK});
  EXPECT_NE(report.state.pc, entry);
}

// Once the entry address is moved elsewhere, the second arrival at the load address is an ordinary
// jump. The console matches the follow run, yet kernel_entered stays false because the chosen
// address is not reached.
TEST(SimulatedBoard, KernelEntryAddressIsChosen) {
  BoardConfig config;
  config.kernel_entry = SIM_FIXTURE_RAW_ADDRESS;  // never reached
  const Report report = boot_fixture("reenter.elf", config);
  EXPECT_EQ(report.outcome, Outcome::halted);
  EXPECT_FALSE(report.kernel_entered);
  EXPECT_EQ(text_of(report.console), "loader\nkernel\n");
}

TEST(SimulatedBoard, RawImageIsEnteredAtItsFirstByte) {
  BoardConfig config;
  config.fill_word = 0xA5A5A5A5;
  Simulator board(config);
  board.load_raw(sim_fixture("console_hello_raw.bin"), SIM_FIXTURE_RAW_ADDRESS);
  const Report report = board.run();
  EXPECT_EQ(report.outcome, Outcome::halted);
  EXPECT_EQ(text_of(report.console), "Hello, board\n\xe9\n");
  // The halt lies within the first 0x100 bytes after the load address, so the image ran where it
  // was placed. The fill left at the ELF entry shows that nothing was loaded there.
  EXPECT_GT(report.state.pc, uint32_t{SIM_FIXTURE_RAW_ADDRESS});
  EXPECT_LT(report.state.pc, uint32_t{SIM_FIXTURE_RAW_ADDRESS} + 0x100);
  EXPECT_EQ(board.read_word(entry), config.fill_word);
}

// One row for each fault that faults.elf can raise. The description is matched as a substring, so
// a row needs to give just the telling part of the message.
struct FaultCase {
  const char* name;
  uint32_t selector;  // a0
  uint32_t pc;        // the faulting instruction
  FaultKind kind;
  const char* description;
  // Empty for CPU exceptions, which report no address here; the unmapped accesses must give one.
  std::optional<uint32_t> address;
  uint64_t instructions;  // executed before the fault
};

// Each count starts with the same 6 instructions, then adds the case's own. TrapOnFifthPass has 1
// to set up, 4 full passes of 4, and 1 of the fifth pass before the trap: 6 + 1 + 16 + 1 = 24.
// StorePastRam has 2 to set up and two passes of 3, so its third store faults at offset 8.
// Changing the fixture's code shifts both these counts and the PC offsets.
const FaultCase fault_cases[] = {
    {"TrapOnFifthPass", SIM_FAULT_TRAP_IN_LOOP, entry + SIM_FAULT_CASE(SIM_FAULT_TRAP_IN_LOOP) + 8,
     FaultKind::exception, "CPU exception 22 (trap)", std::nullopt, 6 + 1 + 4 * 4 + 1},
    {"UnalignedLoad", SIM_FAULT_UNALIGNED_LOAD, entry + SIM_FAULT_CASE(SIM_FAULT_UNALIGNED_LOAD) + 12,
     FaultKind::exception, "CPU exception 12 (address error on load or fetch)", std::nullopt, 6 + 3},
    {"StorePastRam", SIM_FAULT_WALK_OFF_RAM, entry + SIM_FAULT_CASE(SIM_FAULT_WALK_OFF_RAM) + 8,
     FaultKind::unmapped_write, "4-byte write to unmapped 0x90000000", 0x90000000, 6 + 2 + 2 * 3},
    {"JumpToNowhere", SIM_FAULT_JUMP_TO_NOWHERE, SIM_NOWHERE, FaultKind::unmapped_fetch,
     "instruction fetch from unmapped 0x9F000000", SIM_NOWHERE, 6 + 3},
    {"ForeignRegister", SIM_FAULT_FOREIGN_REGISTER, entry + SIM_FAULT_CASE(SIM_FAULT_FOREIGN_REGISTER) + 4,
     FaultKind::unmapped_read, "a SoC register this board lacks", soc_page, 6 + 1},
    {"ReservedInstruction", SIM_FAULT_RESERVED, entry + SIM_FAULT_CASE(SIM_FAULT_RESERVED) + 8,
     FaultKind::exception, "CPU exception 20 (reserved instruction)", std::nullopt, 6 + 2},
    // Reported at the delay slot, the instruction that faulted.
    {"ReservedInTheDelaySlotOfAJump", SIM_FAULT_DELAY_SLOT_JUMP,
     entry + SIM_FAULT_CASE(SIM_FAULT_DELAY_SLOT_JUMP) + 12, FaultKind::exception,
     "CPU exception 20 (reserved instruction)", std::nullopt, 6 + 3},
    {"ReservedInTheDelaySlotOfABranch", SIM_FAULT_DELAY_SLOT_BRANCH,
     entry + SIM_FAULT_CASE(SIM_FAULT_DELAY_SLOT_BRANCH) + 12, FaultKind::exception,
     "CPU exception 20 (reserved instruction)", std::nullopt, 6 + 3},
    {"ReservedInTheDelaySlotOfARegisterJump", SIM_FAULT_DELAY_SLOT_REGISTER,
     entry + SIM_FAULT_CASE(SIM_FAULT_DELAY_SLOT_REGISTER) + 20, FaultKind::exception,
     "CPU exception 20 (reserved instruction)", std::nullopt, 6 + 5},
};

// GoogleTest finds this by overload and shows the name in failure messages instead of the struct's
// raw bytes.
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class FaultingRun : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultingRun, StopsAtTheFaultingInstruction) {
  BoardConfig config;
  // The first boot argument arrives in a0, where faults.elf takes its case selector from.
  config.boot_args[0] = GetParam().selector;
  config.count_instructions = true;
  const Report report = boot_fixture("faults.elf", config);
  EXPECT_EQ(report.outcome, Outcome::fault);
  EXPECT_EQ(report.state.pc, GetParam().pc);
  ASSERT_TRUE(report.fault);
  EXPECT_EQ(report.fault->kind, GetParam().kind);
  EXPECT_THAT(report.fault->description, HasSubstr(GetParam().description));
  EXPECT_EQ(report.fault->address, GetParam().address);
  // The faulting instruction itself is not counted.
  EXPECT_EQ(report.instructions, GetParam().instructions);
}

// The names become part of the test names, so they must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, FaultingRun, ::testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedBoard, RamSizeDecidesWhereMemoryEnds) {
  BoardConfig config;
  config.boot_args[0] = SIM_FAULT_WALK_OFF_RAM;
  // 272 MiB is 256 + 16, so RAM ends at 0x80000000 + 0x11000000 = 0x91000000. The store that
  // faulted at 0x90000000 now succeeds and the next one faults, at the same PC.
  config.ram_mib = 272;  // one more 16 MiB step of the walk fits
  const Report report = boot_fixture("faults.elf", config);
  ASSERT_TRUE(report.fault);
  EXPECT_EQ(report.fault->address, 0x91000000u);
  EXPECT_EQ(report.state.pc, entry + SIM_FAULT_CASE(SIM_FAULT_WALK_OFF_RAM) + 8);
}

TEST(SimulatedBoard, TracesCacheOperationsSyncsAndCp0Writes) {
  BoardConfig config;
  config.trace_cache = true;
  const Report report = boot_fixture("cache_sweep.elf", config);
  EXPECT_EQ(report.outcome, Outcome::halted);
  ASSERT_TRUE(report.cache_traced);
  const uint32_t line = TAVRINE_CACHE_LINE_SIZE;
  // Neighbouring lines that get the same operations merge into one run: first line, last line
  // (inclusive, hence the count minus one), number of lines, and the operations on each line in
  // order.
  EXPECT_EQ(
      report.cache_runs,
      (std::vector<CacheRun>{
          {SIM_SWEEP_BASE, SIM_SWEEP_BASE + (SIM_SWEEP_LINES - 1) * line, SIM_SWEEP_LINES, {0x15, 0x10}},
          {SIM_SWEEP_UNCACHED_BASE,
           SIM_SWEEP_UNCACHED_BASE + (SIM_SWEEP_UNCACHED_LINES - 1) * line,
           SIM_SWEEP_UNCACHED_LINES,
           {0x15}}}));
  // Each entry is the number of cache operations done before that sync, not an address or a time.
  // The first sweep does two per line and the uncached one adds one per line.
  EXPECT_EQ(report.syncs,
            (std::vector<uint64_t>{2 * SIM_SWEEP_LINES, 2 * SIM_SWEEP_LINES + SIM_SWEEP_UNCACHED_LINES}));
  EXPECT_EQ(report.cache_operations, 2u * SIM_SWEEP_LINES + SIM_SWEEP_UNCACHED_LINES);

  ASSERT_EQ(report.cp0_writes.size(), 3u);
  EXPECT_EQ(report.cp0_writes[0].pc, entry);
  EXPECT_EQ(report.cp0_writes[0].reg, 18);  // WatchLo
  EXPECT_EQ(report.cp0_writes[0].value, 0u);
  EXPECT_EQ(report.cp0_writes[1].pc, entry + 12);
  EXPECT_EQ(report.cp0_writes[1].reg, 11);  // Compare
  EXPECT_EQ(report.cp0_writes[1].value, 0x12345678u);
  EXPECT_EQ(report.cp0_writes[2].pc, entry + 16);  // di
  EXPECT_EQ(report.cp0_writes[2].reg, 12);
  // di clears the interrupt enable, bit 0 of Status, which is CP0 register 12. It counts as a CP0
  // write although it is not an mtc0, and the value recorded is the one after the change.
  EXPECT_EQ(report.cp0_writes[2].value, default_status & ~1u);

  // Tracing is off by default; the lists then stay empty, and cache_traced tells that apart from a
  // traced run that found nothing.
  const Report untraced = boot_fixture("cache_sweep.elf");
  EXPECT_FALSE(untraced.cache_traced);
  EXPECT_TRUE(untraced.cache_runs.empty());
  EXPECT_TRUE(untraced.cp0_writes.empty());
}

// A stop to hook newly found code can fall between a branch and its delay slot, when the two lie
// on different pages: the run must resume with the branch taken.
TEST(SimulatedBoard, ResumesBetweenABranchAndItsDelaySlot) {
  // Tracing changes which instructions are hooked, and so where the run can be stopped and
  // resumed; both settings must follow the same path.
  for (bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "traced" : "untraced");
    BoardConfig config;
    config.trace_cache = traced;
    config.count_instructions = true;
    const Report report = boot_fixture("delay_slot_page.elf", config);
    EXPECT_EQ(report.outcome, Outcome::halted);
    EXPECT_EQ(report.state.pc, entry + 0x1000 + 12) << "halted at taken, not at fell_through";
    EXPECT_EQ(report.cache_operations, traced ? 1u : 0u);
    EXPECT_EQ(*report.instructions, 6u) << "li (2), b, nop, b, cache; the halt itself is not counted";
  }
}

// An address hooked for one instruction keeps serving when other code is written there: here an
// mtc0 replaced by the halt.
TEST(SimulatedBoard, HooksFollowCodeWrittenOverHookedCode) {
  for (bool traced : {false, true}) {
    BoardConfig config;
    config.trace_cache = traced;
    config.max_instructions = 100000;  // a missed halt ends here instead of spinning
    Simulator board(config);
    board.load_elf(sim_fixture("patched_halt.elf"));
    const Report report = board.run();
    EXPECT_EQ(report.outcome, Outcome::halted) << "traced " << traced;
    EXPECT_EQ(board.read_word(report.state.pc), 0x1000FFFFu);
    // The trace lists depend on the setting, but the halt must be found either way.
    EXPECT_EQ(report.cp0_writes.size(), traced ? 1u : 0u);
    EXPECT_EQ(report.cache_operations, traced ? 2u : 0u);
  }
}

// A long trace across many translated blocks loses no operation and counts exactly.
TEST(SimulatedBoard, TraceAndCountAreExactOverALongRun) {
  BoardConfig config;
  // spin.elf takes the number of spin passes first and the number of cache lines to sweep second.
  config.boot_args = {200000, 50000, 0, 0};
  config.trace_cache = true;
  config.count_instructions = true;
  const Report report = boot_fixture("spin.elf", config);
  ASSERT_EQ(report.cache_runs.size(), 1u);
  EXPECT_EQ(report.cache_runs[0].lines, 50000u);
  // Two operations on each of the 50000 lines come before the single sync.
  EXPECT_EQ(report.syncs, std::vector<uint64_t>{100000});
  // Two set-up instructions, eight per pass, one, seven per line, the final test and the sync.
  EXPECT_EQ(report.instructions, 2 + 8 * 200000 + 1 + 7 * 50000 + 2 + 1);
}

// Each range gets the executed instructions at its own addresses, also where it starts or ends
// inside a translated block; a run cut short counts in its ranges exactly what it counts in all.
TEST(SimulatedBoard, ProfileCountsTheInstructionsOfEachRange) {
  BoardConfig config;
  config.boot_args = {1000, 300, 0, 0};
  config.count_instructions = true;
  // Ranges exclude their end and may overlap; each is counted on its own. At 4 bytes an
  // instruction, 0x08 to 0x28 holds the 8 of a spin pass and 0x2C to 0x48 the 7 of a sweep pass.
  config.profile_ranges = {
      {entry + 0x08, entry + 0x28},      // the spin loop
      {entry + 0x2C, entry + 0x48},      // the sweep loop
      {entry + 0x04, entry + 0x0C},      // the move before the spin loop, and the loop's first load
      {entry, entry + 0x1000},           // the whole program
      {entry + 0x1000, entry + 0x2000},  // no code
  };
  const Report report = boot_fixture("spin.elf", config);
  ASSERT_EQ(report.outcome, Outcome::halted);
  ASSERT_TRUE(report.instructions);
  // In order: 8000 for the spin loop; 2102 for the sweep, whose last test adds 2; 1001 for the
  // move run once plus the load run on each pass; the whole run; and 0 where there is no code.
  EXPECT_EQ(report.profile_counts,
            (std::vector<uint64_t>{8 * 1000, 7 * 300 + 2, 1 + 1000, *report.instructions, 0}));

  // The spin loop alone needs 8000 instructions, so this budget ends inside it. As 2 + 8 * 625 =
  // 5002, the limit also falls in the middle of a pass, where counting whole blocks would go
  // wrong.
  config.max_instructions = 5003;
  const Report cut = boot_fixture("spin.elf", config);
  ASSERT_EQ(cut.outcome, Outcome::budget);
  ASSERT_EQ(cut.profile_counts.size(), 5u);
  EXPECT_EQ(cut.profile_counts[3], *cut.instructions);
  // The 2 are the set-up instructions at offsets 0 and 4, which lie in front of the spin loop's
  // range.
  EXPECT_EQ(cut.profile_counts[0] + 2, *cut.instructions);
}

TEST(SimulatedBoard, BudgetStopsTheRun) {
  BoardConfig config;
  config.boot_args = {1000000, 0, 0, 0};
  config.max_instructions = 5000;
  const Report report = boot_fixture("spin.elf", config);
  EXPECT_EQ(report.outcome, Outcome::budget);
  // A budget yields a count even though count_instructions is not set.
  ASSERT_TRUE(report.instructions);
  EXPECT_LE(*report.instructions, 5000u);
  // The run may stop up to 7 instructions short of the budget, less than one spin pass of 8, but
  // may not exceed it.
  EXPECT_GT(*report.instructions, 5000u - 8);
  EXPECT_GE(report.state.pc, entry);
  EXPECT_LT(report.state.pc, entry + 0x40);
}

TEST(SimulatedBoard, WatchesRecordAccessesAndTheirInstructions) {
  BoardConfig config;
  // Watches all writes from the start of kseg0 up to the program, and reads of 16 bytes elsewhere.
  // Accesses of the other kind in either range are not asked for.
  config.watches.writes = {{TAVRINE_KSEG0_BASE, entry}};
  config.watches.reads = {{SIM_WATCH_READ_AREA, SIM_WATCH_READ_AREA + 16}};
  const Report all = boot_fixture("watch_phases.elf", config);
  ASSERT_TRUE(all.watched);
  EXPECT_EQ(all.watch_count, 4u);
  ASSERT_EQ(all.watch_hits.size(), 4u);
  const uint32_t phase_two = entry + SIM_WATCH_PHASE_TWO_OFFSET;
  auto expect_hit = [](const WatchHit& hit, AccessKind kind, uint32_t address, uint32_t pc) {
    EXPECT_EQ(hit.kind, kind);
    EXPECT_EQ(hit.address, address);
    EXPECT_EQ(hit.size, 4u);
    EXPECT_EQ(hit.pc, pc);
  };
  expect_hit(all.watch_hits[0], AccessKind::write, SIM_WATCH_LOW_WORD, entry + 0x0C);
  expect_hit(all.watch_hits[1], AccessKind::read, SIM_WATCH_READ_AREA, entry + 0x10);
  expect_hit(all.watch_hits[2], AccessKind::read, SIM_WATCH_READ_AREA + 4, phase_two + 8);
  // Through kseg1: the alias of the watched kseg0 range.
  expect_hit(all.watch_hits[3], AccessKind::write, SIM_WATCH_LOW_WORD_UNCACHED, phase_two + 12);

  // Recording now starts when execution reaches phase two, so the two hits of phase one drop out
  // and the later two keep their order. The watched ranges stay as they were.
  config.watches.armed_from = AddressRange{phase_two, phase_two + 0x100};
  const Report armed = boot_fixture("watch_phases.elf", config);
  EXPECT_EQ(armed.watch_count, 2u);
  ASSERT_EQ(armed.watch_hits.size(), 2u);
  EXPECT_EQ(armed.watch_hits[0].pc, phase_two + 8);
  EXPECT_EQ(armed.watch_hits[1].pc, phase_two + 12);
}

TEST(SimulatedBoard, ReadsMemoryThroughEitherWindowAfterTheRun) {
  BoardConfig config;
  config.fill_word = 0x01020304;
  Simulator board(config);
  board.load_elf(sim_fixture("watch_phases.elf"));
  board.run();
  // The program's 4-byte store left 0 here, and the next word still holds the fill, so the store
  // changed no more than its own word.
  EXPECT_EQ(board.read_word(SIM_WATCH_LOW_WORD), 0u);
  EXPECT_EQ(board.read_word(SIM_WATCH_LOW_WORD + 4), config.fill_word);
  // Kseg0 and kseg1 are two windows on the same physical memory, so swapping one base for the
  // other must give the same bytes.
  EXPECT_EQ(board.read_memory(entry, 64),
            board.read_memory(entry - TAVRINE_KSEG0_BASE + TAVRINE_KSEG1_BASE, 64));
  // The first 4 bytes are the last of RAM and the other 4 lie past its end; a range that fits
  // partly is refused as a whole.
  EXPECT_THROW(board.read_memory(0x8FFFFFFC, 8), Error);
  // A physical-looking address is not accepted: this one lies in neither window.
  EXPECT_THROW(board.read_memory(0x00001000, 4), Error);
  EXPECT_THROW(board.run(), Error) << "a board runs once";
}

TEST(SimulatedBoard, RefusesSettingsOutOfRange) {
  BoardConfig config;
  config.ram_mib = max_ram_mib + 1;
  EXPECT_THROW(Simulator{config}, Error);
  config.ram_mib = 0;
  EXPECT_THROW(Simulator{config}, Error);
  // Back to the defaults first: the zero RAM size left from above would throw by itself and hide
  // whether the watch is refused.
  config = {};
  // Start equals end, and the end is exclusive, so this range is empty.
  config.watches.writes = {{0x80002000, 0x80002000}};
  EXPECT_THROW(Simulator{config}, Error);
}

}  // namespace
}  // namespace tavrine::testing

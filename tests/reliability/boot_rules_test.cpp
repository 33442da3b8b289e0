// The judge of the campaign: a boot passes only when it ends in one of the loader's two ways and
// touches nothing outside its own areas; and the watches cover exactly what it must leave alone.
#include <gtest/gtest.h>

#include <functional>

#include "platform/memory_map.h"
#include "campaign/boot_rules.h"

namespace tavrine::reliability {
namespace {

// The layout that the link gives an image of test_image_size bytes whose last test_stream_size
// bytes are the stream: it ends one byte past a cache line, so 31 alignment bytes precede the
// reserve.
constexpr uint32_t test_image_size = 0x3001;
// The stream fills the image's tail, so payload_start is 0x3001 - 0x1000 = 0x2001 past the link
// base.
constexpr uint32_t test_stream_size = 0x1000;
// 0x3020 is 0x3001 rounded up to the next multiple of 32; the reserve starts there, not at
// payload_end.
constexpr uint32_t test_extent_end = TAVRINE_LINK_BASE + 0x3020 + TAVRINE_RESERVE_SIZE;
// The areas lie end to end: reserve, variable area, stack, and then the decoder's cells from
// stack_top up.
constexpr ImageLayout test_layout = {
    .payload_start = TAVRINE_LINK_BASE + test_image_size - test_stream_size,
    .payload_end = TAVRINE_LINK_BASE + test_image_size,
    .extent_end = test_extent_end,
    .variable_area_end = test_extent_end + TAVRINE_VARIABLE_AREA_SIZE,
    .stack_top = test_extent_end + TAVRINE_VARIABLE_AREA_SIZE + TAVRINE_STACK_SIZE};

constexpr uint32_t test_kernel_size = 0x10000;
// The byte packs (pb * 5 + lp) * 9 + lc, here (2 * 5 + 2) * 9 + 1 = 109 = 0x6D. The cells number
// 1846 + (768 << (lc + lp)) = 1846 + 6144 = 7990.
constexpr uint8_t default_properties = 0x6D;  // lc 1, lp 2, pb 2: 7990 cells
// 225 is the first value past the largest valid one, 224 (lc 8, lp 4, pb 4).
constexpr uint8_t refused_properties = 0xE1;

// Only the header facts vary. The layout is the same for each call, so a report made under the
// default rules can be judged under others.
BootRules rules_for(uint8_t properties = default_properties, uint32_t kernel_size = test_kernel_size) {
  return BootRules(test_layout, HeaderFacts{properties, kernel_size});
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The report of a good boot under rules_for().
sim::Report good_boot() {
  const BootRules rules = rules_for();
  sim::Report report;
  report.outcome = sim::Outcome::kernel_entered;
  report.kernel_entered = true;
  report.console = bytes_of(kernel_entry_console());
  sim::CpuState entry;
  entry.pc = TAVRINE_KERNEL_LOAD_ADDRESS;
  // Registers 4 to 7 are a0 to a3, which carry the boot arguments.
  for (unsigned i = 0; i < 4; ++i) entry.regs[4 + i] = boot_arguments[i];
  entry.regs[29] = rules.layout().stack_top - TAVRINE_STACK_ARGUMENT_AREA;
  // The final state and the snapshot at kernel entry start out equal. Cases below spoil only the
  // snapshot, which shows that the judge checks the registers there.
  report.state = entry;
  report.at_kernel_entry = entry;
  return report;
}

// The pc at +0x400 lies below payload_start at +0x2001, so the halt is in the loader's own code
// and the console text alone decides whether it passes.
sim::Report halt_with(const std::string& console) {
  sim::Report report;
  report.outcome = sim::Outcome::halted;
  report.state.pc = TAVRINE_LINK_BASE + 0x400;
  report.console = bytes_of(console);
  return report;
}

// The report is a function, so it is built when its test runs and not during the table's static
// initialisation.
struct JudgeCase {
  const char* name;
  std::function<sim::Report()> report;
  uint8_t properties;
  Ending ending;
  const char* broken;  // part of the first broken rule, for rule_broken
};

// googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const JudgeCase& value, std::ostream* out) { *out << value.name; }

// The properties byte decides which halt is right: the same console text passes under one byte and
// breaks a rule under the other. Broken cases mostly start from a report that would pass and spoil
// one thing, so that the first broken rule is the one meant.
const JudgeCase judge_cases[] = {
    {"GoodBoot", good_boot, default_properties, Ending::kernel_entered, ""},
    {"DataErrorHalt", [] { return halt_with(data_error_console()); }, default_properties, Ending::data_error_halt, ""},
    {"PropertiesHalt", [] { return halt_with(bad_properties_console()); }, refused_properties,
     Ending::bad_properties_halt, ""},
    {"PropertiesMessageForGoodProperties", [] { return halt_with(bad_properties_console()); }, default_properties,
     Ending::rule_broken, "not the data-error messages"},
    {"DataErrorForBadProperties", [] { return halt_with(data_error_console()); }, refused_properties,
     Ending::rule_broken, "not the properties messages"},
    {"KernelForBadProperties", good_boot, refused_properties, Ending::rule_broken, "properties byte is 0xE1"},
    {"TrailingByteAfterHalt", [] { return halt_with(data_error_console() + "x"); }, default_properties,
     Ending::rule_broken, "System halted!\\n\\rx"},
    {"FatalStopOfTheFormatter",
     [] { return halt_with(data_error_console().substr(0, 100) + "fatal error in lp_Print!"); }, default_properties,
     Ending::rule_broken, "not the data-error messages"},
    {"KernelWithoutDone",
     [] {
       // The registers stay those of a good entry, so only the console text can break a rule.
       sim::Report report = good_boot();
       report.console = bytes_of(data_error_console());
       return report;
     },
     default_properties, Ending::rule_broken, "not the good boot's"},
    {"HaltOutsideTheLoader",
     [] {
       // The messages are right for this halt, but the pc is in the kernel area.
       sim::Report report = halt_with(data_error_console());
       report.state.pc = TAVRINE_KERNEL_LOAD_ADDRESS + 0x40;
       return report;
     },
     default_properties, Ending::rule_broken, "outside the loader's code"},
    {"Fault",
     [] {
       sim::Report report = halt_with(data_error_console());
       report.outcome = sim::Outcome::fault;
       report.fault = sim::Fault{sim::FaultKind::unmapped_read, "4-byte read from unmapped 0x9F000000", 0x9F000000};
       return report;
     },
     default_properties, Ending::rule_broken, "read from unmapped 0x9F000000"},
    {"Budget",
     [] {
       // An empty console fits no ending either, so this case also fixes the order: the exhausted
       // budget must be reported first.
       sim::Report report = halt_with("");
       report.outcome = sim::Outcome::budget;
       return report;
     },
     default_properties, Ending::rule_broken, "budget exhausted"},
    {"UartViolation",
     [] {
       sim::Report report = halt_with(data_error_console());
       report.uart_violations = {"THR written while the holding register was full"};
       return report;
     },
     default_properties, Ending::rule_broken, "UART: THR written"},
    {"WatchedWriteInTheReserve",
     [] {
       // The address is 0x3001 + 0x100 = 0x3101 past the link base, beyond the alignment bytes
       // that end at 0x3020.
       sim::Report report = good_boot();
       report.watch_count = 1;
       report.watch_hits = {{sim::AccessKind::write, TAVRINE_LINK_BASE + test_image_size + 0x100, 4, TAVRINE_LINK_BASE + 0x20}};
       return report;
     },
     default_properties, Ending::rule_broken, "4-byte write at 0x82003101 (in the reserve)"},
    {"ArgumentChanged",
     [] {
       // Register 5 is a1, the second boot argument.
       sim::Report report = good_boot();
       report.at_kernel_entry->regs[5] = 0;
       return report;
     },
     default_properties, Ending::rule_broken, "a1 0x00000000 instead of the boot argument 0xFFFFFFFF"},
    {"StackPointerMoved",
     [] {
       // Register 29 is sp. It must equal stack_top less the argument area exactly, so a shift of
       // 8 bytes is enough to break the rule.
       sim::Report report = good_boot();
       report.at_kernel_entry->regs[29] -= 8;
       return report;
     },
     default_properties, Ending::rule_broken, "kernel entered with sp"},
};

class Judge : public ::testing::TestWithParam<JudgeCase> {};

// For a broken rule only the first entry is compared, so the order in which judge() lists its
// findings matters here.
TEST_P(Judge, TellsTheEndingOrTheBrokenRule) {
  const JudgeCase& c = GetParam();
  const Verdict verdict = judge(c.report(), rules_for(c.properties));
  EXPECT_EQ(verdict.ending, c.ending);
  if (c.ending == Ending::rule_broken) {
    // The assertion stops the test before front() is called on an empty vector.
    ASSERT_FALSE(verdict.broken_rules.empty());
    EXPECT_NE(verdict.broken_rules.front().find(c.broken), std::string::npos) << verdict.broken_rules.front();
  } else {
    // The message is evaluated only when the check fails, and then the vector has a front().
    EXPECT_TRUE(verdict.broken_rules.empty()) << verdict.broken_rules.front();
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Reports, Judge, ::testing::ValuesIn(judge_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The ranges may come in any order or overlap, as one match is enough. An empty list watches
// nothing.
bool watched(const std::vector<sim::AddressRange>& ranges, uint32_t address) {
  for (const sim::AddressRange& range : ranges)
    if (range.contains(address)) return true;
  return false;
}

// Each area's edges: the last byte the loader may touch and the first it may not.
TEST(Watches, CoverExactlyWhatTheLoaderMustLeaveAlone) {
  const BootRules rules = rules_for();
  const ImageLayout& layout = rules.layout();
  const uint32_t kernel_end = TAVRINE_KERNEL_LOAD_ADDRESS + test_kernel_size;
  // A cell takes 4 bytes, so the cells span 4 * 7990 = 31960 bytes above the stack.
  const uint32_t cells_end = layout.stack_top + 4 * 7990;
  // Writes and reads are told apart because the loader must read its own code and payload but
  // never write them.
  struct Probe {
    uint32_t address;
    bool write_watched;
    bool read_watched;
  } probes[] = {
      {TAVRINE_KERNEL_LOAD_ADDRESS - 1, true, true},
      {TAVRINE_KERNEL_LOAD_ADDRESS, false, false},
      {kernel_end - 1, false, false},
      {kernel_end, true, true},
      {TAVRINE_LINK_BASE - 1, true, true},
      {TAVRINE_LINK_BASE, true, false},  // the loader's code: read, never written
      {layout.payload_end - 1, true, false},
      {layout.payload_end, true, true},  // the alignment bytes, then the reserve
      {layout.extent_end - 1, true, true},
      {layout.extent_end, false, false},  // variable area, stack, counted cells
      {layout.stack_top, false, false},
      {cells_end - 1, false, false},
      {cells_end, true, true},
  };
  const sim::BoardConfig board = rules.board();
  for (const Probe& probe : probes) {
    EXPECT_EQ(watched(board.watches.writes, probe.address), probe.write_watched) << std::hex << probe.address;
    EXPECT_EQ(watched(board.watches.reads, probe.address), probe.read_watched) << std::hex << probe.address;
  }
  // The optional must hold a range before the next lines dereference it.
  ASSERT_TRUE(board.watches.armed_from);
  EXPECT_EQ(board.watches.armed_from->begin, uint32_t{TAVRINE_LINK_BASE});
  // The range stops where the stream starts, so it spans the first 0x2001 bytes of the image and
  // leaves out the payload.
  EXPECT_EQ(board.watches.armed_from->end, layout.payload_start);
  EXPECT_EQ(layout.extent_end, TAVRINE_LINK_BASE + 0x3020 + TAVRINE_RESERVE_SIZE);
}

TEST(Watches, RefusedPropertiesLeaveNoCellsAndHugeSizesStopAtTheLinkBase) {
  // With zero cells the loader's memory ends at stack_top, which is then the first watched byte.
  const sim::BoardConfig refused = rules_for(refused_properties).board();
  const uint32_t stack_top = rules_for().layout().stack_top;
  EXPECT_TRUE(watched(refused.watches.writes, stack_top));

  // Load address plus this size would overflow 32 bits. The kernel area is cut at the link base
  // instead, so the byte below it stays writable and the loader's first byte stays watched.
  const sim::BoardConfig huge = rules_for(default_properties, 0xFFFFFFFF).board();
  EXPECT_FALSE(watched(huge.watches.writes, TAVRINE_LINK_BASE - 1));
  EXPECT_TRUE(watched(huge.watches.writes, TAVRINE_LINK_BASE));
}

TEST(HeaderFacts, ReadsTheLoadersFieldsAndTheZeroFillBehindAShortStream) {
  // Byte 0 is the properties, bytes 1 to 4 the dictionary size, and the kernel size starts at byte
  // 5, low byte first: 33 71 85 00 gives 0x00857133. The 1, 2, 3, 4 after it are the upper half of
  // the 8-byte field and must not count.
  const std::vector<uint8_t> stream = {0xE0, 0, 0, 0x20, 0, 0x33, 0x71, 0x85, 0x00, 1, 2, 3, 4, 0x00};
  const HeaderFacts full = HeaderFacts::of(stream);
  EXPECT_EQ(full.properties, 0xE0);
  EXPECT_EQ(full.kernel_size, 0x00857133u);
  // 1846 + (768 << 12) = 3147574, the largest workspace that valid properties can ask for.
  EXPECT_EQ(full.workspace_cells(), 3147574u);  // lc + lp = 12

  // Seven bytes hold only 33 71 of the size; the missing bytes count as zero.
  const HeaderFacts short_one = HeaderFacts::of(std::span(stream).first(7));
  EXPECT_EQ(short_one.kernel_size, 0x7133u);
  EXPECT_EQ(HeaderFacts::of({}).workspace_cells(), 2614u);  // properties 0: lc + lp = 0
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ((HeaderFacts{refused_properties, 0}.workspace_cells()), 0u);
}

}  // namespace
}  // namespace tavrine::reliability

// A good boot from the delivered file: what the console shows, what the kernel finds at its
// entry, and what the loader leaves in its own areas.
#include <gtest/gtest.h>

#include "host/lzma_stream_format.h"
#include "tests/boot/loader_images.h"

namespace tavrine::testing {
namespace {

using sim::BoardConfig;
using sim::Outcome;

// Marks RAM that nobody has written: a word that still holds it after the boot was left alone.
constexpr uint32_t ram_fill = 0xA5A5A5A5;

// Boots once per argument set. All zeros and all ones would expose an argument register that is
// cleared, masked or reused on the way, and the third set gives each register a different value,
// so swapped registers show up as well.
TEST(GoodBoot, KernelFindsItsBytesArgumentsAndRegisters) {
  const auto& [kernel, image] = shared_kernel_image(40000, 1);
  const std::array<uint32_t, 4> argument_sets[] = {
      {0, 0, 0, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0x80001000, 0x82000000, 0xBE000C00, 0x00000004}};
  for (const auto& args : argument_sets) {
    SCOPED_TRACE(::testing::Message() << std::hex << "a0=" << args[0]);
    BoardConfig config;
    config.boot_args = args;
    config.fill_word = ram_fill;
    const auto boot = boot_elf(image, config);
    ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered) << boot.console();
    EXPECT_EQ(boot.console(), good_boot_console());
    EXPECT_TRUE(boot.report.uart_violations.empty());

    const auto& entry = *boot.report.at_kernel_entry;
    EXPECT_EQ(entry.pc, TAVRINE_KERNEL_LOAD_ADDRESS);
    // Registers 4 to 7 are a0 to a3.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(entry.regs[4 + i], args[i]) << "a" << i;
    EXPECT_EQ(entry.reg("sp"), image.stack_top() - TAVRINE_STACK_ARGUMENT_AREA);
    EXPECT_EQ(entry.reg("ra"), TAVRINE_KERNEL_LOAD_ADDRESS + (image.symbol("probe") - TAVRINE_LINK_BASE))
        << "the position probe's run address, no return address";
    for (const char* preserved : {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "gp"}) {
      // The position of a name in register_names is its register number, which also selects the
      // fill value expected in it. A name missing from the table would give a number one past its
      // end.
      const unsigned number = static_cast<unsigned>(
          std::find(sim::register_names.begin(), sim::register_names.end(), std::string(preserved)) -
          sim::register_names.begin());
      EXPECT_EQ(entry.reg(preserved), sim::register_fill(number)) << preserved << " as the firmware left it";
    }
    // CU0 and BEV set, with the low five bits clear: kernel mode, interrupts off.
    EXPECT_EQ(entry.cp0.status, 0x10400000u);
    EXPECT_EQ(boot.memory(TAVRINE_KERNEL_LOAD_ADDRESS, kernel.size()), kernel);
  }
}

TEST(GoodBoot, OnlyTheEntryRoutineWritesCoprocessor0) {
  const auto& [kernel, image] = shared_kernel_image(40000, 1);
  BoardConfig config;
  config.trace_cache = true;
  const auto boot = boot_elf(image, config);
  ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered);
  // Compared by position, so the order of the writes is checked as well as their values.
  const struct { uint8_t reg; uint32_t value; } expected[] = {
      {18, 0}, {19, 0}, {13, 0}, {12, 0x10400000}, {9, 0}, {11, 0}};  // WatchLo, WatchHi, Cause, Status, Count, Compare
  // Requires the exact count, so an extra write fails the test, and a short list stops it before
  // the loop reads past the end.
  ASSERT_EQ(boot.report.cp0_writes.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(boot.report.cp0_writes[i].reg, expected[i].reg) << i;
    EXPECT_EQ(boot.report.cp0_writes[i].select, 0) << i;
    EXPECT_EQ(boot.report.cp0_writes[i].value, expected[i].value) << i;
    EXPECT_GE(boot.report.cp0_writes[i].pc, TAVRINE_KERNEL_LOAD_ADDRESS);
    EXPECT_LT(boot.report.cp0_writes[i].pc, TAVRINE_KERNEL_LOAD_ADDRESS + (image.symbol("probe") - TAVRINE_LINK_BASE))
        << "in startup, at the load address, before the position probe";
  }
}

TEST(GoodBoot, VariableAreaAndWorkspaceAfterTheBoot) {
  const auto& [kernel, image] = shared_kernel_image(40000, 1);
  BoardConfig config;
  config.fill_word = ram_fill;
  const auto boot = boot_elf(image, config);
  ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered);

  const uint32_t e = image.extent_end();
  const uint32_t payload_length = image.payload_size();
  // The first two words describe the input behind the 13-byte .lzma header: its length and its
  // start. A payload of 1013 bytes would give 1000 here.
  const uint32_t words[] = {payload_length - 13, image.payload_start() + 13, 1, 2, 2, image.stack_top(),
                            static_cast<uint32_t>(kernel.size()), TAVRINE_KERNEL_LOAD_ADDRESS};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(boot.word(e + 4 * i), words[i]) << "variable area word " << i;

  // The cells are 4 bytes each and begin at the stack top, so the last one is at 4 * (cells - 1).
  // Checking it together with the word after it pins the size of the workspace: one cell too few
  // or too many would show.
  const uint32_t cells = host::lzma_cell_count(1, 2);
  EXPECT_NE(boot.word(image.stack_top()), ram_fill) << "the cells are written";
  EXPECT_NE(boot.word(image.stack_top() + 4 * (cells - 1)), ram_fill);
  EXPECT_EQ(boot.word(image.stack_top() + 4 * cells), ram_fill) << "the word after the last cell";
  // The deepest call chain stays well inside the 8 KiB stack.
  for (uint32_t at = image.variable_area_end(); at < image.stack_top() - 0x1000; at += 4)
    ASSERT_EQ(boot.word(at), ram_fill) << std::hex << "stack word at " << at;
}

TEST(GoodBoot, LoaderTouchesNothingOutsideItsAreas) {
  const auto& [kernel, image] = shared_kernel_image(40000, 1);
  BoardConfig config;
  // The second write range below includes the linked extent, which the relocation copy itself
  // fills. Watching therefore starts from execution inside that extent, once the copy has been
  // made.
  config.watches.armed_from = sim::AddressRange{TAVRINE_LINK_BASE, image.extent_end()};
  const uint32_t kernel_end = TAVRINE_KERNEL_LOAD_ADDRESS + static_cast<uint32_t>(kernel.size());
  const uint32_t cells_end = image.stack_top() + 4 * host::lzma_cell_count(1, 2);
  // The gaps between these ranges are what the loader may write: the unpacked kernel, and the
  // stretch from the extent's end through the variable area and stack to the last cell. The linked
  // extent is watched too, so a loader that changed its own code or payload would be caught.
  config.watches.writes = {{TAVRINE_KSEG0_BASE, TAVRINE_KERNEL_LOAD_ADDRESS},
                           {kernel_end, image.extent_end()},
                           {cells_end, TAVRINE_KSEG0_BASE + 0x10000000}};
  // Covers what follows the payload within the extent, so a decoder that reads beyond its input is
  // caught even when the output comes out right.
  config.watches.reads = {{image.payload_end(), image.extent_end()}};
  const auto boot = boot_elf(image, config);
  ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered);
  // The count decides the result; the loop after it only names the address and pc of each listed
  // hit.
  EXPECT_EQ(boot.report.watch_count, 0u);
  for (const auto& hit : boot.report.watch_hits)
    ADD_FAILURE() << std::hex << (hit.kind == sim::AccessKind::read ? "read" : "write") << " at " << hit.address
                  << " from pc " << hit.pc;
}

}  // namespace
}  // namespace tavrine::testing

// Where the loader runs from, and the cache work that goes with it: the copy of the linked extent
// and its line-by-line sync when loaded elsewhere, none of that at the link base, and the sync
// over the kernel before the jump.
#include <gtest/gtest.h>

#include "tests/boot/loader_images.h"

namespace tavrine::testing {
namespace {

using sim::BoardConfig;
using sim::CacheRun;
using sim::Outcome;

const std::vector<uint8_t> line_ops = {0x15, 0x10};  // write back and invalidate D, then invalidate I

// The second field is the address of the last line, not the end of the range: 2 lines of 32 bytes
// end at first + 32. The count must be at least 1, as 0 would put the last line below the first.
CacheRun lines(uint32_t first, uint64_t count) {
  return {first, static_cast<uint32_t>(first + (count - 1) * TAVRINE_CACHE_LINE_SIZE), count, line_ops};
}

// The division drops a remainder, so this expects the extent to be a whole number of cache lines.
CacheRun extent_run(const host::LoaderImage& image) {
  return lines(TAVRINE_LINK_BASE, (image.extent_end() - TAVRINE_LINK_BASE) / TAVRINE_CACHE_LINE_SIZE);
}

// The sizes sit on both sides of a line boundary: 32 bytes fill one line, 33 need a second, and
// 40000 are exactly 1250 lines. An empty kernel must cause no cache work of its own.
TEST(CacheWork, KernelSyncCoversTheHeaderSizeLineByLine) {
  const struct { size_t size; uint64_t kernel_lines; } cases[] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {40000, 1250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kernel of " << c.size << " bytes");
    const auto kernel = kernel_like_bytes(c.size, 7);
    const auto image = build_image(packed(kernel));
    BoardConfig config;
    config.trace_cache = true;
    const auto boot = boot_elf(image, config);
    ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered) << boot.console();

    // The extent run stays first in each case. The sync check below doubles its line count because
    // line_ops holds two operations per line.
    std::vector<CacheRun> expected = {extent_run(image)};
    if (c.kernel_lines != 0) expected.push_back(lines(TAVRINE_KERNEL_LOAD_ADDRESS, c.kernel_lines));
    EXPECT_EQ(boot.report.cache_runs, expected);
    // One sync, right after the extent: none after the kernel's lines.
    EXPECT_EQ(boot.report.syncs, std::vector<uint64_t>{2 * expected[0].lines});
    EXPECT_EQ(boot.memory(TAVRINE_KERNEL_LOAD_ADDRESS, static_cast<uint32_t>(kernel.size())), kernel);
  }
}

// Each address places the source differently against the copy: below it, touching it, above it, or
// already in place. At the kernel load address the unpacked kernel overwrites the loaded image, so
// that boot succeeds only if the loader has moved to its copy.
TEST(Relocation, BootsFromEveryAdmissibleLoadAddress) {
  const auto& [kernel, image] = shared_kernel_image(30000, 3);
  const uint32_t extent = image.extent_end() - TAVRINE_LINK_BASE;
  const struct { const char* name; uint32_t load_address; bool copies; } cases[] = {
      {"the kernel load address", TAVRINE_KERNEL_LOAD_ADDRESS, true},
      {"the link base", TAVRINE_LINK_BASE, false},
      {"just below the link base, source ending where the copy begins", TAVRINE_LINK_BASE - extent, true},
      {"the variable area end", image.variable_area_end(), true},
      {"above the variable area end", image.variable_area_end() + 0x100000, true},
      {"kseg1, uncached", TAVRINE_KSEG1_BASE + 0x00400000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardConfig config;
    config.trace_cache = true;
    // A pattern that is not zero lets the check of the reserve below tell copied RAM contents from
    // cleared memory.
    config.fill_word = 0x5A5A5A5A;
    config.boot_args = {0x10, 0x20, 0x30, 0x40};
    const auto boot = boot_raw(image, c.load_address, config);
    ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered) << boot.console();
    EXPECT_EQ(boot.console(), good_boot_console());
    EXPECT_EQ(boot.memory(TAVRINE_KERNEL_LOAD_ADDRESS, static_cast<uint32_t>(kernel.size())), kernel);
    const auto& entry = *boot.report.at_kernel_entry;
    EXPECT_EQ(entry.regs[4], 0x10u);
    EXPECT_EQ(entry.regs[7], 0x40u);
    EXPECT_EQ(entry.reg("sp"), image.stack_top() - TAVRINE_STACK_ARGUMENT_AREA);
    // Follows the load address, not the link base, so the probe ran in the image as loaded, before
    // any jump to the copy.
    EXPECT_EQ(entry.reg("ra"), c.load_address + (image.symbol("probe") - TAVRINE_LINK_BASE));

    // Rounds up to whole lines: 30000 bytes are 937.5 lines, so 938 are expected.
    const auto kernel_run = lines(TAVRINE_KERNEL_LOAD_ADDRESS, (kernel.size() + 31) / 32);
    if (c.copies) {
      EXPECT_EQ(boot.report.cache_runs, (std::vector<CacheRun>{extent_run(image), kernel_run}));
      EXPECT_EQ(boot.report.syncs.size(), 1u);
      // The reserve holds what lay behind the loaded image.
      EXPECT_EQ(boot.word(image.extent_end() - 4), 0x5A5A5A5Au);
    } else {
      // The whole list is compared, so a stray run over the extent would fail here too.
      EXPECT_EQ(boot.report.cache_runs, std::vector<CacheRun>{kernel_run}) << "no copy, no extent sync";
      EXPECT_TRUE(boot.report.syncs.empty());
    }
  }
}

TEST(Relocation, EntryRoutineClearsTheVariableAreaOnBothPaths) {
  const auto& [kernel, image] = shared_kernel_image(30000, 3);
  for (uint32_t load_address : {uint32_t{TAVRINE_KERNEL_LOAD_ADDRESS}, uint32_t{TAVRINE_LINK_BASE}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << "loaded at " << load_address);
    BoardConfig config;
    // The end is exclusive, as the extent's end is also where the variable area starts.
    config.watches.writes = {{image.extent_end(), image.variable_area_end()}};
    const auto boot = boot_raw(image, load_address, config);
    ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered);
    // Counted from the load address, so when the image is copied, a clear done by the copy would
    // fall outside the bounds.
    const uint32_t startup_end = load_address + (image.symbol("enter_boot_main") - TAVRINE_LINK_BASE);
    // At least 8, since the loader may write its variables again later. Only the first eight hits
    // are examined, and the assertion keeps the loop from indexing past the list.
    ASSERT_GE(boot.report.watch_hits.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
      const auto& hit = boot.report.watch_hits[i];
      EXPECT_EQ(hit.kind, sim::AccessKind::write);
      EXPECT_EQ(hit.address, image.extent_end() + 4 * i) << "ascending, word by word";
      EXPECT_EQ(hit.size, 4u);
      EXPECT_TRUE(hit.pc >= load_address && hit.pc < startup_end) << std::hex << "written by startup, pc " << hit.pc;
    }
  }
}

TEST(Relocation, StatusBecomesKernelModeWithInterruptsOff) {
  const auto& [kernel, image] = shared_kernel_image(30000, 3);
  // The expected value is the entry value with bit 28 (CU0) set and the low five bits (IE, EXL,
  // ERL and the mode field) cleared. So 0x0040FF13 becomes 0x1040FF13 and then 0x1040FF00. BEV and
  // the interrupt mask pass through as they were, and the all-ones case shows that no other bit is
  // changed.
  const struct { uint32_t at_entry, after; } cases[] = {
      {0x00400004, 0x10400000}, {0x1000FF01, 0x1000FF00}, {0x0040FF13, 0x1040FF00}, {0xFFFFFFFF, 0xFFFFFFE0}};
  for (const auto& c : cases) {
    BoardConfig config;
    config.status = c.at_entry;
    const auto boot = boot_elf(image, config);
    ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered) << std::hex << c.at_entry;
    EXPECT_EQ(boot.report.at_kernel_entry->cp0.status, c.after) << std::hex << c.at_entry;
  }
}

}  // namespace
}  // namespace tavrine::testing

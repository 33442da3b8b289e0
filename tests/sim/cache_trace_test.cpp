// The cache trace's compaction: runs of consecutive lines with the same operations, and where the
// syncs fall among them.
#include "sim/cache_trace.h"

#include <gtest/gtest.h>

#include "platform/memory_map.h"

namespace tavrine::testing {
namespace {

using sim::CacheRun;
using sim::CacheTrace;

constexpr uint8_t writeback_d = 0x15;
constexpr uint8_t invalidate_i = 0x10;
constexpr uint32_t base = 0x80100000;

void sync_lines(CacheTrace& trace, uint32_t first, uint32_t lines, std::vector<uint8_t> ops) {
  for (uint32_t line = 0; line < lines; ++line) {
    for (uint8_t op : ops) trace.cache_op(op, first + 32 * line);
  }
}

TEST(CacheTrace, AscendingLinesWithTheSameOperationsMakeOneRun) {
  CacheTrace trace;
  // The delivered image's extent: 176,817 lines from the link base.
  sync_lines(trace, TAVRINE_LINK_BASE, 176817, {writeback_d, invalidate_i});
  trace.sync();
  EXPECT_EQ(trace.runs(),
            (std::vector<CacheRun>{
                {TAVRINE_LINK_BASE, TAVRINE_LINK_BASE + 0x565600, 176817, {writeback_d, invalidate_i}}}));
  EXPECT_EQ(trace.syncs(), std::vector<uint64_t>{2 * 176817});
  EXPECT_EQ(trace.operations(), 2u * 176817);
}

TEST(CacheTrace, ARunEndsWhereTheOperationsOrTheSpacingChange) {
  CacheTrace trace;
  sync_lines(trace, base, 3, {writeback_d, invalidate_i});
  sync_lines(trace, base + 0x60, 2, {writeback_d});  // other operations
  sync_lines(trace, base + 0xC0, 2, {writeback_d});  // a line skipped
  sync_lines(trace, base + 0xA0, 1, {writeback_d});  // descending
  trace.cache_op(writeback_d, base + 0x1004);        // not line-aligned, kept as given
  trace.cache_op(writeback_d, base + 0x1004);        // the same line again
  EXPECT_EQ(trace.runs(),
            (std::vector<CacheRun>{{base, base + 0x40, 3, {writeback_d, invalidate_i}},
                                   {base + 0x60, base + 0x80, 2, {writeback_d}},
                                   {base + 0xC0, base + 0xE0, 2, {writeback_d}},
                                   {base + 0xA0, base + 0xA0, 1, {writeback_d}},
                                   {base + 0x1004, base + 0x1004, 1, {writeback_d, writeback_d}}}));
}

TEST(CacheTrace, SyncsAreCountedInOperationsBeforeThem) {
  CacheTrace trace;
  trace.sync();
  trace.cache_op(writeback_d, base);
  trace.sync();  // between the two operations of one line: the line stays one
  trace.cache_op(invalidate_i, base);
  sync_lines(trace, base + 0x20, 1, {writeback_d, invalidate_i});
  trace.sync();
  EXPECT_EQ(trace.syncs(), (std::vector<uint64_t>{0, 1, 4}));
  EXPECT_EQ(trace.runs(), (std::vector<CacheRun>{{base, base + 0x20, 2, {writeback_d, invalidate_i}}}));
}

TEST(CacheTrace, EmptyWithoutOperations) {
  CacheTrace trace;
  EXPECT_TRUE(trace.runs().empty());
  EXPECT_EQ(trace.operations(), 0u);
}

}  // namespace
}  // namespace tavrine::testing

// The .lzma header helpers and the SDK encoder wrapper.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tests/support/kernel_like_bytes.h"
#include "tests/support/lzma_symbol_writer.h"
#include "tests/support/sdk_decode.h"

namespace {

// Starts at the highest byte and shifts the rest in below it, so 00 00 20 00 gives 0x00200000.
uint32_t read_le32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes[offset + i];
  return value;
}

TEST(LzmaStreamFormat, PropertiesByteAndHeaderLayout) {
  // The rows take each property to its limit and add mixed splits, such as lc 1, lp 2, pb 2: (2 *
  // 5 + 2) * 9 + 1 = 109 = 0x6D.
  const struct {
    unsigned lc, lp, pb;
    uint8_t byte;
  } splits[] = {{0, 0, 0, 0x00}, {8, 0, 0, 0x08}, {0, 1, 0, 0x09}, {8, 4, 0, 0x2C},
                {0, 0, 1, 0x2D}, {1, 2, 2, 0x6D}, {3, 0, 2, 0x5D}, {8, 4, 4, 0xE0}};
  for (const auto& s : splits) EXPECT_EQ(lzma_properties(s.lc, s.lp, s.pb), s.byte);
  // Each refusal puts one property just over its limit and leaves the others at zero, so no check
  // can hide behind another.
  EXPECT_THROW(lzma_properties(9, 0, 0), std::invalid_argument);
  EXPECT_THROW(lzma_properties(0, 5, 0), std::invalid_argument);
  EXPECT_THROW(lzma_properties(0, 0, 5), std::invalid_argument);

  const uint8_t data[] = {0x00, 0xAB};
  // The size uses its upper four bytes too, so a header that dropped them or swapped the order
  // would show.
  EXPECT_EQ(lzma_stream(0x6D, 0x00200000, 0x0102030400857133, data),
            (std::vector<uint8_t>{0x6D, 0x00, 0x00, 0x20, 0x00, 0x33, 0x71, 0x85, 0x00, 0x04, 0x03, 0x02, 0x01,
                                  0x00, 0xAB}));
}

TEST(LzmaCompress, RealDataRoundTripsWithTheRealSizeInTheHeader) {
  const auto kernel = kernel_like_bytes(100000);
  const struct {
    unsigned lc, lp, pb, dict_bits;
    bool end_marker;
  } cases[] = {{1, 2, 2, 16, false}, {1, 2, 2, 21, true}, {0, 0, 0, 12, false}, {8, 4, 4, 16, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "lc " << c.lc << " lp " << c.lp << " pb " << c.pb << " dict 2^"
                                    << c.dict_bits << (c.end_marker ? " with marker" : ""));
    const auto stream = lzma_compress(kernel, c.lc, c.lp, c.pb, c.dict_bits, c.end_marker);
    ASSERT_GT(stream.size(), lzma_header_size);
    EXPECT_EQ(stream[0], lzma_properties(c.lc, c.lp, c.pb));
    EXPECT_EQ(read_le32(stream, 1), 1u << c.dict_bits);
    EXPECT_EQ(read_le32(stream, 5), kernel.size());
    // The size field is 64 bits wide, and this is its upper half.
    EXPECT_EQ(read_le32(stream, 9), 0u);
    EXPECT_LT(stream.size(), kernel.size() / 2) << "the data is packed";

    // With a marker, the limit lies 100 bytes above the real size so that decoding does not stop
    // at a full buffer before it reads the marker. Without one, the exact size is what ends it.
    const auto decoded = sdk_decode(stream, kernel.size() + (c.end_marker ? 100 : 0));
    ASSERT_EQ(decoded.result, SZ_OK);
    EXPECT_EQ(decoded.status, c.end_marker ? LZMA_STATUS_FINISHED_WITH_MARK : LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
    EXPECT_EQ(decoded.output, kernel);
    // The whole payload must be used, with nothing left over. The count leaves out the 13 header
    // bytes.
    EXPECT_EQ(decoded.input_used, stream.size() - lzma_header_size);
  }
}

TEST(LzmaCompress, EmptyInputAndRefusals) {
  // With no data, the end marker is the only symbol in the stream.
  const auto empty = lzma_compress({}, 3, 0, 2, 16, true);
  EXPECT_EQ(read_le32(empty, 5), 0u);
  const auto decoded = sdk_decode(empty, 100);
  EXPECT_EQ(decoded.result, SZ_OK);
  EXPECT_EQ(decoded.status, LZMA_STATUS_FINISHED_WITH_MARK);
  EXPECT_TRUE(decoded.output.empty());

  const uint8_t some[] = {1, 2, 3};
  EXPECT_THROW(lzma_compress(some, 9, 0, 0, 16, false), std::invalid_argument);
  // Dictionary bits of 11 and 28 lie just outside the accepted 12 to 27.
  EXPECT_THROW(lzma_compress(some, 3, 0, 2, 11, false), std::invalid_argument);
  EXPECT_THROW(lzma_compress(some, 3, 0, 2, 28, false), std::invalid_argument);
}

}  // namespace

// The SDK encoder and decoder glue: real data round-trips with the real size in the header, and
// packs no larger than `lzma_alone e` with the same settings.
#include "host/lzma_sdk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/input_file.h"
#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/support/kernel_like_bytes.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::host {
namespace {

// Puts the value together from its last byte down to its first, so the lowest byte comes first in
// the stream: 33 71 85 00 reads as 0x00857133. The caller must make sure that offset + 4 bytes
// exist, since the index is not checked.
uint32_t read_le32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes[offset + i];
  return value;
}

TEST(LzmaEncode, RealDataRoundTripsWithTheRealSizeInTheHeader) {
  const auto kernel = testing::kernel_like_bytes(100000);
  // The fields are lc, lp, pb, dict_bits and end_marker. The cases reach both ends of the property
  // ranges, 0/0/0 and 8/4/4, and the smallest dictionary accepted, 2^12.
  const EncoderSettings cases[] = {{1, 2, 2, 16, false}, {1, 2, 2, 21, true}, {0, 0, 0, 12, false}, {8, 4, 4, 16, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lc " << c.lc << " lp " << c.lp << " pb " << c.pb << " dict 2^"
                                      << c.dict_bits << (c.end_marker ? " with marker" : ""));
    const auto stream = lzma_encode(kernel, c);
    ASSERT_GT(stream.size(), lzma_header_size);
    EXPECT_EQ(stream[0], properties_byte({c.lc, c.lp, c.pb}));
    // The header holds the dictionary's size in bytes, not its exponent: 16 bits are stored as
    // 65536.
    EXPECT_EQ(read_le32(stream, 1), 1u << c.dict_bits);
    EXPECT_EQ(read_le32(stream, 5), kernel.size());
    // The upper half of the 64-bit size, zero for 100000 bytes. A .lzma header with an unknown
    // size has all bits set in both halves, so this also shows that the real size was written.
    EXPECT_EQ(read_le32(stream, 9), 0u);
    EXPECT_LT(stream.size(), kernel.size() / 2) << "the data is packed";

    // With a marker, the 100 spare bytes let the decoder go on past the data and meet the marker.
    // Without one, the room is exactly the data's size: the decoder stops because the output is
    // full and can only report that the stream may be finished.
    const auto decoded = sdk_decode(stream, kernel.size() + (c.end_marker ? 100 : 0));
    ASSERT_EQ(decoded.result, SZ_OK);
    EXPECT_EQ(decoded.status, c.end_marker ? LZMA_STATUS_FINISHED_WITH_MARK : LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
    EXPECT_EQ(decoded.output, kernel);
    // input_used leaves the header out, so equality means that no byte is left over after the
    // stream.
    EXPECT_EQ(decoded.input_used, stream.size() - lzma_header_size);
  }
}

TEST(LzmaEncode, EmptyInputAndRefusals) {
  // With no data to pack, the marker is what tells the decoder that the stream has ended; it must
  // find it and put nothing into the 100 bytes of room.
  const auto empty = lzma_encode({}, {.lc = 3, .lp = 0, .pb = 2, .dict_bits = 16, .end_marker = true});
  EXPECT_EQ(read_le32(empty, 5), 0u);
  const auto decoded = sdk_decode(empty, 100);
  EXPECT_EQ(decoded.result, SZ_OK);
  EXPECT_EQ(decoded.status, LZMA_STATUS_FINISHED_WITH_MARK);
  EXPECT_TRUE(decoded.output.empty());

  const uint8_t some[] = {1, 2, 3};
  // The first two values lie just outside the accepted range: lc 8 and a dictionary of 2^12 are
  // encoded in the test above, while 9 and 11 are refused.
  EXPECT_THROW(lzma_encode(some, {.lc = 9, .lp = 0, .pb = 0, .dict_bits = 16}), std::invalid_argument);
  EXPECT_THROW(lzma_encode(some, {.lc = 3, .lp = 0, .pb = 2, .dict_bits = 11}), std::invalid_argument);
  EXPECT_THROW(lzma_encode(some, {.lc = 3, .lp = 0, .pb = 2, .dict_bits = 28}), std::invalid_argument);
}

TEST(LzmaEncode, PacksNoLargerThanLzmaAlone) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    EncoderSettings settings;
  };
  const Case cases[] = {
      {"the sample kernel", read_file(TAVRINE_SAMPLE_KERNEL), {.lc = 1, .lp = 2, .pb = 2, .dict_bits = 21}},
      {"kernel-like bytes", testing::kernel_like_bytes(300000, 3), {.lc = 3, .lp = 0, .pb = 2, .dict_bits = 16}},
  };
  const testing::ScratchDir scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file_atomically(scratch / "kernel.bin", c.data);
    // lzma_alone takes the dictionary as an exponent, as dict_bits is, so the number is passed on
    // without conversion. The file names are relative to the scratch folder it runs in.
    const ProgramResult packed = run_program(
        {.program = TAVRINE_TEST_LZMA_ALONE,
         .arguments = {"e", "kernel.bin", "kernel.lzma", "-lc" + std::to_string(c.settings.lc),
                       "-lp" + std::to_string(c.settings.lp), "-pb" + std::to_string(c.settings.pb),
                       "-d" + std::to_string(c.settings.dict_bits)},
         .directory = scratch.path(),
         .output = ProgramRequest::Output::merged});
    ASSERT_TRUE(packed.succeeded()) << packed.output;
    // Only a larger result fails, since two encoders may choose different matches for the same
    // settings. Both sizes include the header.
    EXPECT_LE(lzma_encode(c.data, c.settings).size(), read_file(scratch / "kernel.lzma").size());
  }
}

}  // namespace
}  // namespace tavrine::host

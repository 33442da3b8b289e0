// The stream checks on their own: what passes at each limit and what each refusal says.
#include <gtest/gtest.h>

#include "tests/image/test_support.h"
#include "tools/image_error.h"
#include "tools/lzma_stream.h"

namespace tavrine::image {
namespace {

using testing::Bytes;
using testing::lzma_stream;

TEST(StreamHeader, ParsesLittleEndianFields) {
  // Byte 0 holds the properties, bytes 1 to 4 the dictionary size and bytes 5 to 12 the
  // uncompressed size. With the lowest byte first, 33 71 85 00 and four zeros read as 0x00857133.
  const Bytes delivered = {0x6D, 0x00, 0x00, 0x20, 0x00, 0x33, 0x71,
                           0x85, 0x00, 0x00, 0x00, 0x00, 0x00};
  StreamHeader header = parse_stream_header(delivered);
  EXPECT_EQ(header.properties, 0x6D);
  EXPECT_EQ(header.dictionary_size, 0x00200000u);
  EXPECT_EQ(header.uncompressed_size, 0x00857133u);
  auto encoded = encode_stream_header(header);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), delivered);

  // All bytes within each field differ, so a swapped or dropped byte or a size cut to 32 bits
  // would show. lzma_stream uses the encoder itself, so the literal bytes above are what fix the
  // byte order.
  header = parse_stream_header(lzma_stream(0, 0x0102030405060708, {}, 0x0A0B0C0D));
  EXPECT_EQ(header.uncompressed_size, 0x0102030405060708u);
  EXPECT_EQ(header.dictionary_size, 0x0A0B0C0Du);
}

// 0xE0 is 224, the last value below the limit of 225, and 0x01FFF000 fills the kernel area
// exactly. The data is one zero byte or nothing, so acceptance rests on the header and not on a
// decodable stream.
TEST(StreamChecks, AcceptsEveryHeaderTheLoaderCanBoot) {
  // The largest properties byte, the largest kernel, the header alone and odd dictionaries.
  for (const Bytes& stream :
       {lzma_stream(0xE0, 1, {0}), lzma_stream(0x00, 0x01FFF000, {0}), lzma_stream(0x6D, 0x857133),
        lzma_stream(0x5D, 1, {0}, 0), lzma_stream(0x5D, 1, {0}, 0xFFFFFFFF)})
    EXPECT_NO_THROW(check_stream("ok.lzma", stream));
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Refusal {
  std::string name;
  Bytes stream;
  std::vector<std::string> message_parts;
};

// Shown in test listings by its name rather than its bytes.
void PrintTo(const Refusal& value, std::ostream* out) { *out << value.name; }

class StreamRefusalTest : public ::testing::TestWithParam<Refusal> {};

// The cases sit just past the limits: 0xE1 is 225, and 0x01FFF001 is one byte over the area.
// 0x100000000 has a zero low half, so a check on 32 bits alone would let it through. All bits set
// is the format's mark for an unknown size and needs its own advice.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamRefusalTest,
    ::testing::Values(
        Refusal{"empty", {}, {"bad.lzma: is empty", "13-byte header"}},
        Refusal{"twelve_bytes", Bytes(12, 0x5D), {"bad.lzma: is 12 bytes long", "13-byte"}},
        Refusal{
            "properties_225", lzma_stream(0xE1, 16), {"properties byte 0xE1 (225)", "below 225"}},
        Refusal{"properties_255", lzma_stream(0xFF, 16), {"properties byte 0xFF (255)"}},
        Refusal{"size_one_over",
                lzma_stream(0x5D, 0x01FFF001),
                {"kernel size of 33550337 bytes (0x1FFF001)", "kernel area's 0x01FFF000"}},
        Refusal{"size_high_half", lzma_stream(0x5D, 0x100000000), {"kernel size of 4294967296"}},
        Refusal{"unknown_size",
                lzma_stream(0x5D, ~0ull),
                {"size as unknown", "xz --format=lzma", "lzma_alone e", "raw kernel"}}),
    [](const auto& info) { return info.param.name; });

TEST_P(StreamRefusalTest, NamesTheFileAndTheReason) {
  try {
    check_stream("bad.lzma", GetParam().stream);
    FAIL() << "accepted";
  } catch (const ImageError& error) {
    std::string message = error.what();
    EXPECT_TRUE(message.starts_with("bad.lzma: ")) << message;
    // Parts are searched for one by one, so the wording between them can change without breaking
    // the test.
    for (const auto& part : GetParam().message_parts)
      EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' not in: " << message;
  }
}

}  // namespace
}  // namespace tavrine::image

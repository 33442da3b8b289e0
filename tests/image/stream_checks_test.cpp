// The stream checks on their own: what passes at each limit and what each refusal says.
#include <gtest/gtest.h>

#include "host/lzma_stream_format.h"
#include "tests/image/test_support.h"
#include "tools/image_error.h"
#include "tools/lzma_stream.h"

namespace tavrine::image {
namespace {

using host::lzma_stream;
using testing::Bytes;
using testing::fixture_dictionary_size;

TEST(StreamHeader, ParsesLittleEndianFields) {
  const Bytes delivered = {0x6D, 0x00, 0x00, 0x20, 0x00, 0x33, 0x71,
                           0x85, 0x00, 0x00, 0x00, 0x00, 0x00};
  host::StreamHeader header = host::parse_stream_header(delivered);
  EXPECT_EQ(header.properties, 0x6D);
  EXPECT_EQ(header.dictionary_size, 0x00200000u);
  EXPECT_EQ(header.uncompressed_size, 0x00857133u);
  auto encoded = host::encode_stream_header(header);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), delivered);

  header = host::parse_stream_header(lzma_stream(
      {.properties = 0, .dictionary_size = 0x0A0B0C0D, .uncompressed_size = 0x0102030405060708}));
  EXPECT_EQ(header.uncompressed_size, 0x0102030405060708u);
  EXPECT_EQ(header.dictionary_size, 0x0A0B0C0Du);
}

TEST(StreamChecks, AcceptsEveryHeaderTheLoaderCanBoot) {
  // The largest properties byte, the largest kernel, the header alone and odd dictionaries.
  constexpr std::uint32_t dictionary = fixture_dictionary_size;
  const struct {
    host::StreamHeader header;
    Bytes data;
  } bootable[] = {
      {{.properties = 0xE0, .dictionary_size = dictionary, .uncompressed_size = 1}, {0}},
      {{.properties = 0x00, .dictionary_size = dictionary, .uncompressed_size = 0x01FFF000}, {0}},
      {{.properties = 0x6D, .dictionary_size = dictionary, .uncompressed_size = 0x857133}, {}},
      {{.properties = 0x5D, .dictionary_size = 0, .uncompressed_size = 1}, {0}},
      {{.properties = 0x5D, .dictionary_size = 0xFFFFFFFF, .uncompressed_size = 1}, {0}},
  };
  for (const auto& [header, data] : bootable)
    EXPECT_NO_THROW(check_stream("ok.lzma", lzma_stream(header, data)));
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

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamRefusalTest,
    ::testing::Values(
        Refusal{"empty", {}, {"bad.lzma: is empty", "13-byte header"}},
        Refusal{"twelve_bytes", Bytes(12, 0x5D), {"bad.lzma: is 12 bytes long", "13-byte"}},
        Refusal{"properties_225",
                lzma_stream({.properties = 0xE1,
                             .dictionary_size = fixture_dictionary_size,
                             .uncompressed_size = 16}),
                {"properties byte 0xE1 (225)", "below 225"}},
        Refusal{"properties_255",
                lzma_stream({.properties = 0xFF,
                             .dictionary_size = fixture_dictionary_size,
                             .uncompressed_size = 16}),
                {"properties byte 0xFF (255)"}},
        Refusal{"size_one_over",
                lzma_stream({.properties = 0x5D,
                             .dictionary_size = fixture_dictionary_size,
                             .uncompressed_size = 0x01FFF001}),
                {"kernel size of 33550337 bytes (0x1FFF001)", "kernel area's 0x01FFF000"}},
        Refusal{"size_high_half",
                lzma_stream({.properties = 0x5D,
                             .dictionary_size = fixture_dictionary_size,
                             .uncompressed_size = 0x100000000}),
                {"kernel size of 4294967296"}},
        Refusal{"unknown_size",
                lzma_stream({.properties = 0x5D,
                             .dictionary_size = fixture_dictionary_size,
                             .uncompressed_size = ~0ull}),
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

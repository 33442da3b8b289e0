// Packing: the header carries the settings and the real size, the data unpacks to the kernel
// with the SDK decoder, there is no end marker, and the progress callback sees the packing
// through and can stop it.
#include "tools/kernel_packer.h"

#include <gtest/gtest.h>

#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "tests/image/test_support.h"

namespace tavrine::image {
namespace {

using testing::Bytes;

struct PackCase {
  std::string name;
  EncoderSettings settings;
  Bytes kernel;
};

// Shown in test listings by its name rather than its bytes.
void PrintTo(const PackCase& value, std::ostream* out) { *out << value.name; }

class PackTest : public ::testing::TestWithParam<PackCase> {};

INSTANTIATE_TEST_SUITE_P(
    Settings, PackTest,
    ::testing::Values(PackCase{"defaults", {}, testing::kernel_like_bytes(300000)},
                      PackCase{"all_zero", {0, 0, 0, 12}, testing::kernel_like_bytes(70001)},
                      PackCase{"all_largest", {8, 4, 4, 16}, testing::kernel_like_bytes(70003)},
                      PackCase{"incompressible", {}, testing::random_bytes(100000)},
                      PackCase{"one_byte", {3, 0, 2, 21}, Bytes{0x42}}),
    [](const auto& info) { return info.param.name; });

TEST_P(PackTest, HeaderCarriesTheSettingsAndTheRealSize) {
  const auto& [name, settings, kernel] = GetParam();
  auto stream = pack_kernel("kernel", kernel, settings, {});
  ASSERT_TRUE(stream);
  host::StreamHeader header = host::parse_stream_header(*stream);
  EXPECT_EQ(header.properties, (settings.pb * 5 + settings.lp) * 9 + settings.lc);
  EXPECT_EQ(header.dictionary_size, 1u << settings.dict_bits);
  EXPECT_EQ(header.uncompressed_size, kernel.size());
}

TEST_P(PackTest, UnpacksToTheKernelWithNothingLeftOver) {
  const auto& kernel = GetParam().kernel;
  auto stream = pack_kernel("kernel", kernel, GetParam().settings, {});
  ASSERT_TRUE(stream);
  // The decoder stops at the header's size; an end marker would be left unread.
  auto unpacked = host::unpack_stream(*stream);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(*unpacked, kernel);
}

TEST(PackProgress, ReportsUpToTheWholeKernel) {
  Bytes kernel = testing::kernel_like_bytes(512 << 10);
  std::vector<std::uint64_t> reports;
  auto stream = pack_kernel("kernel", kernel, {}, [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, kernel.size());
    reports.push_back(done);
    return true;
  });
  ASSERT_TRUE(stream);
  ASSERT_GE(reports.size(), 3u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), kernel.size());
}

TEST(PackProgress, ReturningFalseStopsThePacking) {
  Bytes kernel = testing::kernel_like_bytes(512 << 10);
  int calls = 0;
  auto stream = pack_kernel("kernel", kernel, {}, [&](std::uint64_t, std::uint64_t) {
    ++calls;
    return false;
  });
  EXPECT_FALSE(stream);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tavrine::image

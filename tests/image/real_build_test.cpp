// Real builds with the loader kit: a raw kernel packed, linked and wrapped, and a ready stream
// from another encoder carried byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/input_file.h"
#include "host/loader_image.h"
#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "platform/memory_map.h"
#include "tests/image/test_support.h"
#include "tools/delivered_elf.h"
#include "tools/image_builder.h"
#include "tools/image_error.h"
#include "tools/image_layout.h"

namespace tavrine::image {
namespace {

using testing::Bytes;
using testing::read_u32;
using testing::ScratchDir;

// Each test writes an input file into its own scratch folder, calls build, and checks the bytes
// build read back or the symbols of the linked image in the same output folder.
class RealBuildTest : public ::testing::Test {
 protected:
  void SetUp() override { toolchain = testing::real_toolchain(); }

  // Every call writes to the same "out" folder and overwrites image and elf, so checks after it
  // see the latest build only. If build_image throws, neither read is reached and both members
  // keep what the build before left in them.
  void build(const std::filesystem::path& input, bool is_stream) {
    Options options;
    options.input = input;
    options.input_is_stream = is_stream;
    options.output_dir = scratch / "out";
    build_image(options, toolchain, {});
    image = host::read_file(scratch / "out" / "loader.bin");
    elf = host::read_file(scratch / "out" / "loader.elf");
  }

  // The stream inside the image, found through the payload bounds of the linked image.
  Bytes payload_of_image() {
    // The symbols are link addresses, while image starts at offset 0, so taking the link base off
    // each turns them into offsets. The end is exclusive: an empty payload would have start equal
    // to end.
    const host::LoaderImage loader = host::read_loader_image(scratch / "out");
    std::uint32_t start = loader.payload_start() - TAVRINE_LINK_BASE;
    std::uint32_t end = loader.payload_end() - TAVRINE_LINK_BASE;
    EXPECT_LE(start, end);
    EXPECT_LE(end, image.size());
    return Bytes(image.begin() + start, image.begin() + end);
  }

  Toolchain toolchain;
  ScratchDir scratch;
  Bytes image;
  Bytes elf;
};

TEST_F(RealBuildTest, PacksLinksAndWrapsARawKernel) {
  Bytes kernel = testing::kernel_like_bytes(200001);
  host::write_file_atomically(scratch / "kernel.bin", kernel);
  build(scratch / "kernel.bin", false);

  // Directory order is unspecified, hence the sort. Comparing the full list also shows that no
  // staging or commit folder stayed behind.
  auto entries = testing::directory_entries(scratch / "out");
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"loader.bin", "loader.debug.elf", "loader.elf"}));

  // The delivered file is the writer's wrapping of the raw image, whose segment is the image.
  EXPECT_EQ(elf, delivered_elf(image));
  // In a 32-bit ELF whose program header directly follows the 52-byte file header, 0x38 holds the
  // segment's file offset and 0x44 its size in the file. The size is asserted first because the
  // comparison below takes its length from image.
  ASSERT_EQ(read_u32(elf, 0x44), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), elf.begin() + read_u32(elf, 0x38)));

  // The payload is the packed kernel, at the end of the image.
  Bytes payload = payload_of_image();
  host::StreamHeader header = host::parse_stream_header(payload);
  // The byte is (pb * 5 + lp) * 9 + lc, here (2 * 5 + 2) * 9 + 1 = 109, which is 0x6D.
  EXPECT_EQ(header.properties, 0x6D);  // lc 1, lp 2, pb 2
  EXPECT_EQ(header.dictionary_size, 1u << 21);
  EXPECT_EQ(header.uncompressed_size, kernel.size());
  EXPECT_EQ(host::unpack_stream(payload), kernel);
}

TEST_F(RealBuildTest, LayoutSymbolsFollowTheMemoryMap) {
  host::write_file_atomically(scratch / "kernel.bin", testing::kernel_like_bytes(150003));
  build(scratch / "kernel.bin", false);
  const host::LoaderImage loader = host::read_loader_image(scratch / "out");
  const std::uint32_t image_end = TAVRINE_LINK_BASE + static_cast<std::uint32_t>(image.size());
  const std::uint32_t extent_end = TAVRINE_LINK_BASE + extent_size(image.size());

  EXPECT_EQ(loader.symbol("startup"), static_cast<std::uint32_t>(TAVRINE_LINK_BASE));
  // The image ends exactly with the payload, with no padding after it; only the payload's start is
  // aligned, to 4 bytes.
  EXPECT_EQ(loader.payload_end(), image_end);
  EXPECT_EQ(loader.payload_start() % 4, 0u);
  EXPECT_EQ(loader.variable_area(), extent_end);
  // Above the extent come the variable area and then the stack, so the stack top is the high end
  // of both.
  EXPECT_EQ(loader.stack_top(), extent_end + TAVRINE_VARIABLE_AREA_SIZE + TAVRINE_STACK_SIZE);
}

TEST_F(RealBuildTest, CarriesAReadyStreamByteForByte) {
  Bytes kernel = testing::kernel_like_bytes(100002, 7);
  host::write_file_atomically(scratch / "kernel.bin", kernel);
  // These settings give the properties byte (2 * 5 + 0) * 9 + 3 = 0x5D, not the 0x6D of a kernel
  // packed by the build, so a stream that was unpacked and packed again would not match.
  const host::ProgramResult packed =
      host::run_program({.program = TAVRINE_TEST_LZMA_ALONE,
                         .arguments = {"e", "kernel.bin", "kernel.lzma", "-lc3", "-lp0", "-pb2"},
                         .directory = scratch.path(),
                         .output = host::ProgramRequest::Output::merged});
  ASSERT_TRUE(packed.succeeded()) << packed.output;
  Bytes stream = host::read_file(scratch / "kernel.lzma");

  build(scratch / "kernel.lzma", true);
  EXPECT_EQ(payload_of_image(), stream);
  // Compared from the back, the stream must be the last bytes of the image; unlike the check
  // above, this does not rely on the payload symbols.
  EXPECT_TRUE(std::equal(stream.rbegin(), stream.rend(), image.rbegin()));
  EXPECT_EQ(elf, delivered_elf(image));
}

// The largest stream whose extent still fits below the link base builds; one byte more is
// refused in terms of the stream's file, although only the linked loader's size decides it.
TEST_F(RealBuildTest, ExtentLimitIsExact) {
  host::write_file_atomically(
      scratch / "small.lzma",
      host::lzma_stream({.properties = 0x5D,
                         .dictionary_size = testing::fixture_dictionary_size,
                         .uncompressed_size = 1000},
                        Bytes(100)));
  build(scratch / "small.lzma", true);
  // A first small build measures the loader: its stream is a 13-byte header and 100 bytes of body,
  // so an image of 5113 bytes would mean a loader of 5000. The payload's size does not shift its
  // start, so the figure holds for the larger streams too.
  const std::uint64_t loader_size = image.size() - 113;
  const std::uint64_t largest_image = TAVRINE_KERNEL_AREA_SIZE - TAVRINE_RESERVE_SIZE;

  auto stream_of_size = [](std::uint64_t size) {
    Bytes stream = host::lzma_stream({.properties = 0x5D,
                                      .dictionary_size = testing::fixture_dictionary_size,
                                      .uncompressed_size = 1000});
    // The size counts the header, and zeros fill the rest.
    stream.resize(size);
    return stream;
  };
  host::write_file_atomically(scratch / "largest.lzma",
                              stream_of_size(largest_image - loader_size));
  build(scratch / "largest.lzma", true);
  EXPECT_EQ(image.size(), largest_image);
  EXPECT_EQ(extent_size(image.size()), static_cast<std::uint64_t>(TAVRINE_KERNEL_AREA_SIZE));

  // The earlier builds made this folder; it has to go so that the last check can tell that the
  // refused build made none.
  std::filesystem::remove_all(scratch / "out");
  host::write_file_atomically(scratch / "over.lzma",
                              stream_of_size(largest_image - loader_size + 1));
  try {
    build(scratch / "over.lzma", true);
    FAIL() << "built an image one byte too large";
  } catch (const ImageError& error) {
    std::string message = error.what();
    EXPECT_TRUE(message.starts_with((scratch / "over.lzma").string() + ": the loader image is " +
                                    std::to_string(largest_image + 1) + " bytes"))
        << message;
  }
  EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
}

}  // namespace
}  // namespace tavrine::image

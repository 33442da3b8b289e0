// The extent rule and the limits it sets on an image.
#include "tools/image_layout.h"

#include <gtest/gtest.h>

#include "tools/image_error.h"

namespace tavrine::image {
namespace {

TEST(Extent, ImageAlignedToALineThenTheReserve) {
  EXPECT_EQ(extent_size(0x4E5604), 0x565620u);            // the delivered image
  EXPECT_EQ(extent_size(0x4E5620), 0x565620u);            // 28 bytes more: no move
  EXPECT_EQ(extent_size(0x4E5621), 0x565640u);            // 29 bytes more: 32 up
  EXPECT_EQ(extent_size(0x4E5600), 0x4E5600u + 0x80000);  // already a line boundary
}

TEST(Extent, LargestImageFillsTheKernelAreaExactly) {
  // Extent 0x01FFF000: the copy's source ends where the link base begins.
  EXPECT_NO_THROW(check_extent("k", 0x01F7F000, "the loader image"));
  EXPECT_NO_THROW(check_extent("k", 0x01F7EFE1, "the loader image"));
  EXPECT_THROW(check_extent("k", 0x01F7F001, "the loader image"), ImageError);
}

TEST(Extent, RefusalExplainsTheOverlap) {
  try {
    check_extent("big.lzma", 0x01F7F001, "the stream");
    FAIL() << "accepted";
  } catch (const ImageError& error) {
    std::string message = error.what();
    EXPECT_TRUE(message.starts_with("big.lzma: the stream is 33026049 bytes (0x1F7F001)"))
        << message;
    EXPECT_NE(message.find("0x1FFF020"), std::string::npos) << message;
    EXPECT_NE(message.find("overwriting"), std::string::npos) << message;
  }
}

TEST(KernelSize, UpToTheKernelArea) {
  EXPECT_NO_THROW(check_kernel_size("k", 1));
  EXPECT_NO_THROW(check_kernel_size("k", 0x01FFF000));
  EXPECT_THROW(check_kernel_size("k", 0x01FFF001), ImageError);
  EXPECT_THROW(check_kernel_size("k", 0), ImageError);
}

}  // namespace
}  // namespace tavrine::image

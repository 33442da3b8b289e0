// The limits that the loader memory map sets on what an image can carry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tavrine::image {

// What the entry routine copies to the link base: the image, aligned up to a cache line, plus
// the reserve.
std::uint64_t extent_size(std::uint64_t image_size);

// Refuses, naming `file`, an image whose extent, copied upwards from the kernel load address,
// would reach past the link base: the copy would overwrite source words before reading them.
// `size` is the image size, or a part of the image (such as the payload stream) to refuse early;
// `what` names it in the message.
void check_extent(const std::filesystem::path& file, std::uint64_t size, std::string_view what);

// Refuses, naming `file`, a raw kernel that does not fit between the kernel load address and the
// link base.
void check_kernel_size(const std::filesystem::path& file, std::uint64_t kernel_size);

}  // namespace tavrine::image

/*
 * Turns the memory map's constants into limits on file sizes. The extent check rounds a size up
 * and adds the reserve before comparing, while the kernel check compares the bare byte count. Both
 * return silently on a fit and throw ImageError otherwise, keeping no state, so a build can repeat
 * them as the stream grows into a full image.
 */
#include "tools/image_layout.h"

#include <string>

#include "host/hex.h"
#include "platform/memory_map.h"
#include "tools/image_error.h"

namespace tavrine::image {

using host::hex;

std::uint64_t extent_size(std::uint64_t image_size) {
  constexpr std::uint64_t alignment = TAVRINE_EXTENT_ALIGNMENT;
  // Integer division rounds up: were the alignment 32, 33 bytes would become 64, and 64 would stay
  // 64.
  return (image_size + alignment - 1) / alignment * alignment + TAVRINE_RESERVE_SIZE;
}

void check_extent(const std::filesystem::path& file, std::uint64_t size, std::string_view what) {
  // Loaded at the kernel load address, the source of the copy ends where its destination, the
  // link base, begins when the extent is exactly the kernel area.
  std::uint64_t extent = extent_size(size);
  if (extent <= TAVRINE_KERNEL_AREA_SIZE) return;
  // "At least", because `size` may cover only the stream, and the loader's code can only raise the
  // extent.
  throw ImageError(file, std::string(what) + " is " + std::to_string(size) + " bytes (" +
                             hex(size) + "), so the loader's extent (image aligned to " +
                             std::to_string(TAVRINE_EXTENT_ALIGNMENT) + " bytes, plus the " +
                             std::to_string(TAVRINE_RESERVE_SIZE / 1024) +
                             " KiB reserve) would be at least " + hex(extent) +
                             " bytes, more than the " + hex(TAVRINE_KERNEL_AREA_SIZE, 8) +
                             " between the load address " + hex(TAVRINE_KERNEL_LOAD_ADDRESS, 8) +
                             " and the link base " + hex(TAVRINE_LINK_BASE, 8) +
                             ": the loader could not move itself without overwriting its own "
                             "source");
}

void check_kernel_size(const std::filesystem::path& file, std::uint64_t kernel_size) {
  // Zero would pass the comparison below, so it needs its own refusal.
  if (kernel_size == 0) throw ImageError(file, "is empty: there is no kernel to pack");
  // A kernel filling the area exactly passes; its packed stream still faces check_extent.
  if (kernel_size <= TAVRINE_KERNEL_AREA_SIZE) return;
  throw ImageError(file, "the kernel is " + std::to_string(kernel_size) + " bytes (" +
                             hex(kernel_size) + "), larger than the kernel area's " +
                             hex(TAVRINE_KERNEL_AREA_SIZE, 8) + " bytes from " +
                             hex(TAVRINE_KERNEL_LOAD_ADDRESS, 8) + " to the link base");
}

}  // namespace tavrine::image

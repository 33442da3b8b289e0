/*
 * Runs the host library's encoder over a kernel held in memory and rethrows its host::Error as an
 * ImageError that names the kernel file.
 */
#include "tools/kernel_packer.h"

#include "host/error.h"
#include "tools/image_error.h"

namespace tavrine::image {

std::optional<std::vector<std::uint8_t>> pack_kernel(const std::filesystem::path& kernel_file,
                                                     std::span<const std::uint8_t> kernel,
                                                     const EncoderSettings& settings,
                                                     const PackingProgress& progress) {
  try {
    // A stop by progress is not an error: it comes back through this return.
    return host::lzma_encode(kernel, settings, progress);
  } catch (const host::Error& error) {
    throw ImageError(kernel_file, error.what());
  }
}

}  // namespace tavrine::image

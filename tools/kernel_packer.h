// Packing a raw kernel into a .lzma stream with the LZMA SDK's encoder (host/lzma_sdk.h): the
// 13-byte header with the real kernel size, then the LZMA data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "host/lzma_sdk.h"
#include "tools/command_line.h"

namespace tavrine::image {

// Called now and then with the kernel bytes packed so far; returning false stops the packing.
using PackingProgress = host::EncodeProgress;

// The stream, or nothing when `progress` stopped it. Throws ImageError naming `kernel_file` when
// the encoder fails.
std::optional<std::vector<std::uint8_t>> pack_kernel(const std::filesystem::path& kernel_file,
                                                     std::span<const std::uint8_t> kernel,
                                                     const EncoderSettings& settings,
                                                     const PackingProgress& progress);

}  // namespace tavrine::image

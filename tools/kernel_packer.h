// Packing a raw kernel into a .lzma stream with the LZMA SDK's encoder: the 13-byte header with
// the real kernel size, then the LZMA data without an end marker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "tools/command_line.h"

namespace tavrine::image {

// Called now and then with the kernel bytes packed so far; returning false stops the packing.
using PackingProgress = std::function<bool(std::uint64_t packed, std::uint64_t total)>;

// The stream, or nothing when `progress` stopped it. Throws ImageError naming `kernel_file` when
// the encoder fails.
std::optional<std::vector<std::uint8_t>> pack_kernel(const std::filesystem::path& kernel_file,
                                                     std::span<const std::uint8_t> kernel,
                                                     const EncoderSettings& settings,
                                                     const PackingProgress& progress);

}  // namespace tavrine::image

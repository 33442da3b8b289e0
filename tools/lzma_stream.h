// The checks that refuse a .lzma stream the loader could not boot. The stream's format is the
// host library's (host/lzma_stream_format.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace tavrine::image {

// Refuses, naming `file`, a stream shorter than its header, a properties byte of 225 or more, and
// an uncompressed size that the kernel area cannot take (the unknown size included).
void check_stream(const std::filesystem::path& file, std::span<const std::uint8_t> stream);

}  // namespace tavrine::image

// The one line that a successful run prints on standard error: what went in, what came out, and
// how much RAM the boot of the image needs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "host/loader_image.h"

namespace tavrine::image {

struct RunSummary {
  std::uint64_t kernel_bytes = 0;  // what the stream unpacks to, as its header says
  std::uint64_t stream_bytes = 0;
  std::uint64_t image_bytes = 0;  // loader.bin
  std::uint32_t ram_end = 0;      // the first byte above all that the boot uses
};

// The figures of a linked image and its payload stream. The boot uses memory up to the end of
// the decoder's workspace, a 32-bit cell for each of the stream's probabilities; with a
// properties byte the loader refuses, it halts before using any of the workspace.
RunSummary summarise(const host::LoaderImage& image, std::span<const std::uint8_t> stream);

// "tavrine-image: DIR: kernel N bytes, stream N bytes, image N bytes; the boot needs N MiB of
// RAM (up to 0x...)".
std::string summary_line(const std::filesystem::path& output_dir, const RunSummary& summary);

}  // namespace tavrine::image

/*
 * Gathers the sizes of a finished run and formats them as one line. summarise takes the kernel
 * size and the properties from the stream header and the addresses from the linked image;
 * summary_line turns the end address into a RAM size.
 */
#include "tools/run_summary.h"

#include "host/hex.h"
#include "host/lzma_stream_format.h"
#include "platform/memory_map.h"

namespace tavrine::image {

RunSummary summarise(const host::LoaderImage& image, std::span<const std::uint8_t> stream) {
  const host::StreamHeader header = host::parse_stream_header(stream);
  RunSummary summary{.kernel_bytes = header.uncompressed_size,
                     .stream_bytes = stream.size(),
                     .image_bytes = image.image_size(),
                     .ram_end = image.workspace()};
  // Each cell takes 4 bytes. If the properties do not split, ram_end stays at the start of the
  // workspace.
  if (const auto properties = host::split_properties(header.properties))
    summary.ram_end += 4 * host::lzma_cell_count(properties->lc, properties->lp);
  return summary;
}

std::string summary_line(const std::filesystem::path& output_dir, const RunSummary& summary) {
  // RAM starts at physical address 0, which kseg0 maps at its base.
  constexpr std::uint32_t mebibyte = 1u << 20;
  const std::uint32_t ram_bytes = summary.ram_end - TAVRINE_KSEG0_BASE;
  // Rounds up: 8388608 bytes give 8 MiB, and one byte more gives 9.
  const std::uint32_t ram_mib = (ram_bytes + mebibyte - 1) / mebibyte;
  return "tavrine-image: " + output_dir.string() + ": kernel " +
         std::to_string(summary.kernel_bytes) + " bytes, stream " +
         std::to_string(summary.stream_bytes) + " bytes, image " +
         std::to_string(summary.image_bytes) + " bytes; the boot needs " + std::to_string(ram_mib) +
         " MiB of RAM (up to " + host::hex(summary.ram_end, 8) + ")";
}

}  // namespace tavrine::image

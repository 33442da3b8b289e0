/*
 * Reads the header at the start of a stream and throws an ImageError at the first value that rules
 * the stream out. The tests build on each other: the length tests come before the parse, and the
 * parse before the tests of its fields. The LZMA data after the header is not examined.
 */
#include "tools/lzma_stream.h"

#include <string>

#include "host/hex.h"
#include "host/lzma_stream_format.h"
#include "platform/memory_map.h"
#include "tools/image_error.h"

namespace tavrine::image {
namespace {

using host::hex;

constexpr const char* known_size_hint =
    "make the stream with a known size, e.g. 'lzma_alone e KERNEL STREAM.lzma', or give "
    "tavrine-image the raw kernel to pack";

}  // namespace

void check_stream(const std::filesystem::path& file, std::span<const std::uint8_t> stream) {
  if (stream.empty())
    throw ImageError(file, "is empty: a .lzma stream begins with a 13-byte header");
  if (stream.size() < host::lzma_header_size)
    throw ImageError(file, "is " + std::to_string(stream.size()) +
                               " bytes long, shorter than the 13-byte .lzma header");

  const host::StreamHeader header = host::parse_stream_header(stream);
  // The byte packs (pb * 5 + lp) * 9 + lc, at most (4 * 5 + 4) * 9 + 8 = 224. For example 0x5D,
  // 93, is pb 2, lp 0, lc 3.
  if (header.properties >= host::lzma_properties_limit)
    throw ImageError(file, "properties byte " + hex(header.properties, 2) + " (" +
                               std::to_string(header.properties) +
                               ") is out of range: it must be below 225 (0xE1)");

  // Has to precede the area test, which would report all bits set as an enormous kernel.
  if (header.uncompressed_size == host::lzma_unknown_size)
    throw ImageError(file, std::string("header gives the kernel size as unknown (all bits set, as "
                                       "xz --format=lzma writes it); the loader needs the real "
                                       "size: ") +
                               known_size_hint);
  // A kernel of exactly the area's size passes.
  if (header.uncompressed_size > TAVRINE_KERNEL_AREA_SIZE)
    throw ImageError(file, "header gives a kernel size of " +
                               std::to_string(header.uncompressed_size) + " bytes (" +
                               hex(header.uncompressed_size) + "), more than the kernel area's " +
                               hex(TAVRINE_KERNEL_AREA_SIZE, 8) + " bytes");
}

}  // namespace tavrine::image

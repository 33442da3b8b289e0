// tavrine-image's checks of a ready .lzma stream over any bytes. A stream is accepted only when
// the loader can boot it: the whole header there, a properties byte below 225, a size that the
// kernel area holds. Anything else is refused with a message that names the file first.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>

#include "host/error.h"
#include "host/lzma_stream_format.h"
#include "platform/memory_map.h"
#include "tools/lzma_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  const std::filesystem::path file = "fuzzed.lzma";
  try {
    tavrine::image::check_stream(file, stream);
  } catch (const tavrine::host::FileError& refusal) {
    if (refusal.file() != file || !std::string_view(refusal.what()).starts_with("fuzzed.lzma: ")) std::abort();
    return 0;
  }
  if (size < tavrine::host::lzma_header_size) std::abort();
  const auto header = tavrine::host::parse_stream_header(stream);
  if (header.properties >= tavrine::host::lzma_properties_limit) std::abort();
  if (header.uncompressed_size > TAVRINE_KERNEL_AREA_SIZE) std::abort();
  return 0;
}

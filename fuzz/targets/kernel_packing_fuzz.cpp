// tavrine-image's packing path over any kernel and settings: the stream it packs passes its own
// checks of a ready stream, carries the settings and the kernel's size in its header, and the
// loader's decoder (and the SDK's own) turn it back into the kernel, byte for byte.
//
// The input: four bytes that pick lc, lp, pb and the dictionary size, then the kernel.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "tools/kernel_packer.h"
#include "tools/lzma_stream.h"
#include "unpack/lzma_in_place.h"

namespace {

constexpr std::size_t settings_bytes = 4;
// The encoder's tables grow with the dictionary; up to 256 KiB keeps a run short, and a kernel of
// up to 64 KiB reaches across any of them.
constexpr unsigned max_fuzzed_dict_bits = 18;
constexpr std::size_t max_kernel = 64 * 1024;

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size <= settings_bytes || size - settings_bytes > max_kernel) return 0;
  const tavrine::host::EncoderSettings settings{
      .lc = data[0] % 9u,
      .lp = data[1] % 5u,
      .pb = data[2] % 5u,
      .dict_bits = tavrine::host::min_dict_bits + data[3] % (max_fuzzed_dict_bits - tavrine::host::min_dict_bits + 1),
  };
  const std::span<const std::uint8_t> kernel(data + settings_bytes, size - settings_bytes);

  const auto stream = tavrine::image::pack_kernel("fuzzed.bin", kernel, settings, {});
  require(stream.has_value());
  tavrine::image::check_stream("fuzzed.bin", *stream);  // a refusal is an uncaught exception: a finding

  const auto header = tavrine::host::parse_stream_header(*stream);
  require(header.properties == tavrine::host::properties_byte({settings.lc, settings.lp, settings.pb}));
  require(header.dictionary_size == 1u << settings.dict_bits);
  require(header.uncompressed_size == kernel.size());

  const auto unpacked = tavrine::host::unpack_stream(*stream);
  require(unpacked && std::equal(unpacked->begin(), unpacked->end(), kernel.begin(), kernel.end()));

  std::vector<std::uint32_t> cells(tavrine::host::lzma_cell_count(settings.lc, settings.lp));
  std::vector<std::uint8_t> output(kernel.size());
  const std::span<const std::uint8_t> lzma_data = std::span(*stream).subspan(tavrine::host::lzma_header_size);
  require(lzma_decode_in_place(settings.lc, settings.lp, settings.pb, cells.data(), lzma_data.data(), lzma_data.size(),
                               output.data(), output.size()) == LZMA_IN_PLACE_OK);
  require(std::equal(output.begin(), output.end(), kernel.begin(), kernel.end()));
  return 0;
}

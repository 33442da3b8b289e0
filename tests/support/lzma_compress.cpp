/*
 * Compresses a buffer with the LZMA SDK and wraps the result in a .lzma header. Arguments are
 * checked first, then the encoder fills an oversized buffer that is cut to the length used, and
 * lzma_stream() joins the header and the data. The header takes its properties and dictionary size
 * from what the encoder reports.
 */
#include "tests/support/lzma_compress.h"

#include <lzma/LzmaEnc.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/lzma_stream_format.h"

namespace {

void* sdk_alloc(void*, size_t size) { return std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
// The SDK asks for memory through these callbacks. Their first parameter is the allocator object,
// which malloc and free do not need.
ISzAlloc sdk_allocator = {sdk_alloc, sdk_free};

constexpr unsigned min_dict_bits = 12, max_dict_bits = 27;

}  // namespace

std::vector<uint8_t> lzma_compress(std::span<const uint8_t> data, unsigned lc, unsigned lp, unsigned pb,
                                   unsigned dict_bits, bool end_marker) {
  lzma_properties(lc, lp, pb);  // only to refuse properties out of range
  // Checked before the shift below, which is undefined for 32 or more.
  if (dict_bits < min_dict_bits || dict_bits > max_dict_bits) {
    throw std::invalid_argument("lzma_compress: dictionary bits " + std::to_string(dict_bits) + " are not " +
                                std::to_string(min_dict_bits) + ".." + std::to_string(max_dict_bits));
  }
  CLzmaEncProps settings;
  LzmaEncProps_Init(&settings);
  settings.lc = static_cast<int>(lc);
  settings.lp = static_cast<int>(lp);
  settings.pb = static_cast<int>(pb);
  settings.dictSize = 1u << dict_bits;
  settings.writeEndMark = end_marker ? 1 : 0;
  settings.numThreads = 1;

  // Incompressible data grows by a little over 1/64; the rest is room for the flush and marker.
  std::vector<uint8_t> packed(data.size() + data.size() / 32 + 1024);
  // Goes in as the room available and comes back as the number of bytes written, as does the
  // properties size below.
  SizeT packed_size = packed.size();
  Byte encoded_properties[LZMA_PROPS_SIZE];
  SizeT encoded_properties_size = sizeof encoded_properties;
  const SRes result = LzmaEncode(packed.data(), &packed_size, data.data(), data.size(), &settings,
                                 encoded_properties, &encoded_properties_size, end_marker ? 1 : 0, nullptr,
                                 &sdk_allocator, &sdk_allocator);
  // Covers an output buffer that was too small as well, which the SDK reports as an error code.
  if (result != SZ_OK) {
    throw std::runtime_error("lzma_compress: the LZMA SDK encoder failed with code " + std::to_string(result));
  }
  packed.resize(packed_size);
  // The header as the encoder describes its own output.
  const uint32_t dictionary_size = encoded_properties[1] | encoded_properties[2] << 8 |
                                   encoded_properties[3] << 16 | static_cast<uint32_t>(encoded_properties[4]) << 24;
  // Byte 0 holds lc, lp and pb, and bytes 1 to 4 hold the dictionary size, low byte first.
  return lzma_stream(encoded_properties[0], dictionary_size, data.size(), packed);
}

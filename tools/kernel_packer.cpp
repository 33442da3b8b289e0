/*
 * Compresses a kernel held in memory in one encoder call, leaving room for the header at the front
 * of the output buffer and filling it in afterwards. The caller's progress function is reached
 * through a small record passed to the encoder, which also notes whether that function asked to
 * stop. A stop gives an empty result, while a real encoder error throws.
 */
#include "tools/kernel_packer.h"

#include <lzma/LzmaEnc.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tools/image_error.h"
#include "tools/lzma_stream.h"

namespace tavrine::image {
namespace {

void* sdk_alloc(void*, size_t size) { return std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc sdk_allocator = {sdk_alloc, sdk_free};

// The SDK hands its callback a pointer to the ICompressProgress it was given; the callback finds
// the rest of this record behind it.
struct ProgressBridge {
  // Must stay the first member: report_progress casts the pointer to it back to the whole record.
  ICompressProgress sdk_interface;
  const PackingProgress* progress;
  std::uint64_t total;
  bool stopped = false;
};

SRes report_progress(void* self, UInt64 packed, UInt64) {
  auto* bridge = static_cast<ProgressBridge*>(self);
  // An empty std::function is skipped, since calling it would throw.
  if (*bridge->progress && !(*bridge->progress)(packed, bridge->total)) {
    bridge->stopped = true;
    return SZ_ERROR_PROGRESS;
  }
  return SZ_OK;
}

std::string encoder_failure(SRes result) {
  switch (result) {
    case SZ_ERROR_MEM:
      return "the LZMA encoder ran out of memory";
    case SZ_ERROR_PARAM:
      return "the LZMA encoder refused its settings";
    case SZ_ERROR_OUTPUT_EOF:
      return "the packed kernel outgrew its buffer";
    default:
      return "the LZMA encoder failed with error " + std::to_string(result);
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> pack_kernel(const std::filesystem::path& kernel_file,
                                                     std::span<const std::uint8_t> kernel,
                                                     const EncoderSettings& settings,
                                                     const PackingProgress& progress) {
  CLzmaEncProps properties;
  LzmaEncProps_Init(&properties);
  properties.lc = static_cast<int>(settings.lc);
  properties.lp = static_cast<int>(settings.lp);
  properties.pb = static_cast<int>(settings.pb);
  // A dict_bits of 23 gives 1 << 23, or 8 MiB. The shift is only defined for values below 32.
  properties.dictSize = UInt32{1} << settings.dict_bits;
  properties.numThreads = 1;
  properties.writeEndMark = 0;

  // LZMA grows incompressible data by a small fraction; an eighth plus a margin is ample.
  std::vector<std::uint8_t> stream(lzma_header_size + kernel.size() + kernel.size() / 8 + 0x10000);
  // Goes in as the room behind the header and comes back as the bytes written. A kernel of
  // 8,000,000 bytes gets 8,000,000 + 1,000,000 + 65,536 = 9,065,536.
  SizeT data_size = stream.size() - lzma_header_size;
  Byte encoded_properties[LZMA_PROPS_SIZE];
  SizeT encoded_properties_size = sizeof encoded_properties;
  ProgressBridge bridge{{report_progress}, &progress, kernel.size()};

  SRes result = LzmaEncode(stream.data() + lzma_header_size, &data_size, kernel.data(),
                           kernel.size(), &properties, encoded_properties, &encoded_properties_size,
                           0, &bridge.sdk_interface, &sdk_allocator, &sdk_allocator);
  // Tested before the result, because a stop also makes the encoder return an error, which would
  // otherwise be thrown as a failure.
  if (bridge.stopped) return std::nullopt;
  if (result != SZ_OK) throw ImageError(kernel_file, encoder_failure(result));

  // The encoder's five property bytes (properties byte and dictionary size) open the header;
  // the real kernel size completes it.
  StreamHeader header;
  header.properties = encoded_properties[0];
  // The size is little-endian, so the loop runs from the highest byte down: 00 00 80 00 becomes
  // 0x00800000.
  for (int i = LZMA_PROPS_SIZE - 1; i >= 1; --i)
    header.dictionary_size = header.dictionary_size << 8 | encoded_properties[i];
  header.uncompressed_size = kernel.size();
  auto header_bytes = encode_stream_header(header);
  std::copy(header_bytes.begin(), header_bytes.end(), stream.begin());
  stream.resize(lzma_header_size + data_size);
  // The stream is complete by now, so the answer of this last call is ignored.
  if (progress) progress(kernel.size(), kernel.size());
  return stream;
}

}  // namespace tavrine::image

/*
 * Packs and unpacks .lzma streams through the SDK's C interface. Encoding checks the settings,
 * runs the encoder into an oversized buffer, then builds the header from the properties the
 * encoder reports. Unpacking takes the expected size from the header, gives the decoder exactly
 * that room, and accepts only a full output with all input used.
 */
#include "host/lzma_sdk.h"

#include <lzma/LzmaEnc.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "host/error.h"
#include "host/lzma_stream_format.h"

namespace tavrine::host {
namespace {

void* sdk_alloc(void*, size_t size) { return std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc sdk_allocator = {sdk_alloc, sdk_free};

// The SDK hands its callback a pointer to the ICompressProgress it was given; the callback finds
// the rest of this record behind it.
struct ProgressBridge {
  // Must stay the first member: the callback casts its pointer back to the whole record, which
  // works only while both share one address.
  ICompressProgress sdk_interface;
  const EncodeProgress* progress;
  std::uint64_t total;
  bool stopped = false;
};

SRes report_progress(void* self, UInt64 packed, UInt64) {
  auto* bridge = static_cast<ProgressBridge*>(self);
  // An empty function is tested for first, since calling one throws. The flag later tells the
  // caller's stop from an encoder failure.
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
      return "the packed data outgrew its buffer";
    default:
      return "the LZMA encoder failed with error " + std::to_string(result);
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> lzma_encode(std::span<const std::uint8_t> data,
                                                     const EncoderSettings& settings,
                                                     const EncodeProgress& progress) {
  // Called only for its exception; the byte itself comes from the encoder later.
  properties_byte({settings.lc, settings.lp, settings.pb});  // refuses properties out of range
  if (settings.dict_bits < min_dict_bits || settings.dict_bits > max_dict_bits) {
    throw std::invalid_argument("LZMA dictionary bits " + std::to_string(settings.dict_bits) + " are not " +
                                std::to_string(min_dict_bits) + " to " + std::to_string(max_dict_bits));
  }
  CLzmaEncProps properties;
  LzmaEncProps_Init(&properties);
  properties.lc = static_cast<int>(settings.lc);
  properties.lp = static_cast<int>(settings.lp);
  properties.pb = static_cast<int>(settings.pb);
  // 21 bits give 2,097,152 bytes, and the largest exponent allowed, 27, still fits 32 bits.
  properties.dictSize = UInt32{1} << settings.dict_bits;
  properties.algo = 1;  // the normal (optimal parsing) mode
  properties.fb = static_cast<int>(encoder_fast_bytes);
  properties.btMode = 1;  // encoder_match_finder: a binary tree
  properties.numHashBytes = 4;
  properties.writeEndMark = settings.end_marker ? 1 : 0;
  properties.numThreads = 1;

  // LZMA grows incompressible data by a small fraction; an eighth plus a margin for the flush
  // and the end marker is ample.
  std::vector<std::uint8_t> packed(data.size() + data.size() / 8 + 0x10000);
  // Holds the room going in and the bytes written coming out. For 1 MiB of data the room is
  // 1,048,576 + 131,072 + 65,536 = 1,245,184 bytes.
  SizeT packed_size = packed.size();
  Byte encoded_properties[LZMA_PROPS_SIZE];
  SizeT encoded_properties_size = sizeof encoded_properties;
  ProgressBridge bridge{{report_progress}, &progress, data.size()};
  const SRes result = LzmaEncode(packed.data(), &packed_size, data.data(), data.size(), &properties,
                                 encoded_properties, &encoded_properties_size, settings.end_marker ? 1 : 0,
                                 &bridge.sdk_interface, &sdk_allocator, &sdk_allocator);
  // Tested before the result, since a stop also ends in an error code, which would be thrown as a
  // failure.
  if (bridge.stopped) return std::nullopt;
  if (result != SZ_OK) throw Error(encoder_failure(result));
  packed.resize(packed_size);
  // Reports completion; the answer is ignored, as nothing is left to stop.
  if (progress) progress(data.size(), data.size());

  // The encoder's five property bytes (properties byte and dictionary size) open the header;
  // the real size completes it.
  StreamHeader header;
  header.properties = encoded_properties[0];
  // The size is stored lowest byte first, so the loop starts at the last byte: 00 00 20 00 becomes
  // 0x200000.
  for (int i = LZMA_PROPS_SIZE - 1; i >= 1; --i)
    header.dictionary_size = header.dictionary_size << 8 | encoded_properties[i];
  header.uncompressed_size = data.size();
  return lzma_stream(header, packed);
}

std::vector<std::uint8_t> lzma_encode(std::span<const std::uint8_t> data, const EncoderSettings& settings) {
  // An empty progress never stops the encoder and failures throw, so there is always a stream to
  // take.
  return *lzma_encode(data, settings, EncodeProgress{});
}

SdkDecoded sdk_decode(std::span<const std::uint8_t> stream, std::size_t output_room) {
  SdkDecoded decoded;
  decoded.output.resize(output_room);
  // The stream must hold at least a whole header, because subspan does not check; unpack_stream
  // tests this before calling.
  const auto data = stream.subspan(lzma_header_size);
  SizeT output_size = output_room;
  SizeT input_size = data.size();
  // Both sizes go in as room and come back as amounts used. LZMA_FINISH_ANY lets decoding stop
  // once the output is full, without requiring the stream's end there.
  decoded.result = LzmaDecode(decoded.output.data(), &output_size, data.data(), &input_size, stream.data(),
                              LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &decoded.status, &sdk_allocator);
  decoded.output.resize(output_size);
  decoded.input_used = input_size;
  return decoded;
}

std::optional<std::vector<std::uint8_t>> unpack_stream(std::span<const std::uint8_t> stream) {
  if (stream.size() < lzma_header_size) return std::nullopt;
  const StreamHeader header = parse_stream_header(stream);
  SdkDecoded decoded = sdk_decode(stream, header.uncompressed_size);
  if (decoded.result != SZ_OK || decoded.output.size() != header.uncompressed_size) return std::nullopt;
  // A complete output can still leave input unread, so the count must cover everything behind the
  // header.
  if (decoded.input_used != stream.size() - lzma_header_size) return std::nullopt;
  return std::move(decoded.output);
}

}  // namespace tavrine::host

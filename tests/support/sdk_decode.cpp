/*
 * Runs the SDK's LzmaDecode on the data behind the header, hands it the header's first bytes as
 * the properties, and cuts the output down to what was really produced.
 */
#include "tests/support/sdk_decode.h"

#include <cstdlib>

#include "tests/support/lzma_stream_format.h"

namespace {

void* sdk_alloc(void*, size_t size) { return std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc sdk_allocator = {sdk_alloc, sdk_free};

}  // namespace

SdkDecoded sdk_decode(std::span<const uint8_t> stream, size_t output_room) {
  SdkDecoded decoded{};
  decoded.output.resize(output_room);
  const auto data = stream.subspan(lzma_header_size);
  // Both sizes go in as the room available and come back as the bytes produced and the bytes read.
  SizeT output_size = output_room;
  SizeT input_size = data.size();
  decoded.result = LzmaDecode(decoded.output.data(), &output_size, data.data(), &input_size, stream.data(),
                              LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &decoded.status, &sdk_allocator);
  decoded.output.resize(output_size);
  decoded.input_used = input_size;
  return decoded;
}

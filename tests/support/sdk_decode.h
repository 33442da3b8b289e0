// The LZMA SDK's one-call decoder, as the self-test uses it to check what the writer and the
// encoder wrapper produce.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <lzma/LzmaDec.h>

struct SdkDecoded {
  SRes result;
  ELzmaStatus status;
  std::vector<uint8_t> output;
  size_t input_used;  // LZMA data bytes the decoder read
};

// Decodes a whole .lzma stream (header first) into at most `output_room` bytes; the header's
// size field is not looked at.
SdkDecoded sdk_decode(std::span<const uint8_t> stream, size_t output_room);

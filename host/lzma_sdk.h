// The LZMA SDK's encoder and its one-call decoder, for the host programs: the encoder packs a
// kernel into a whole .lzma stream; the decoder checks what was packed.
#pragma once

#include <lzma/LzmaDec.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tavrine::host {

struct EncoderSettings {
  unsigned lc = 1;
  unsigned lp = 2;
  unsigned pb = 2;
  unsigned dict_bits = 21;  // a dictionary of 2^dict_bits bytes: 2 MiB
  bool end_marker = false;
};

// The dictionary sizes the SDK encoder takes, as powers of two.
inline constexpr unsigned min_dict_bits = 12;
inline constexpr unsigned max_dict_bits = 27;

// How the encoder searches, for every stream: as `lzma_alone e` does (its normal mode, 128 fast
// bytes, the bt4 match finder), so that a stream is no larger than that tool's with the same
// lc, lp, pb and dictionary. The SDK's own level-5 default of 32 fast bytes (the longest match
// taken without weighing another) makes a real kernel's stream 0.7 % larger.
inline constexpr unsigned encoder_fast_bytes = 128;
inline constexpr const char* encoder_match_finder = "bt4";  // binary tree, 4-byte hashes

// Called now and then with the bytes packed so far; returning false stops the packing.
using EncodeProgress = std::function<bool(std::uint64_t packed, std::uint64_t total)>;

// A whole .lzma stream of `data`: the header with the real size and the dictionary size, then
// the encoder's data (with an end marker when asked for). Throws std::invalid_argument for
// settings out of range and host::Error when the encoder fails.
std::vector<std::uint8_t> lzma_encode(std::span<const std::uint8_t> data, const EncoderSettings& settings);
// The same, or nothing when `progress` stopped it.
std::optional<std::vector<std::uint8_t>> lzma_encode(std::span<const std::uint8_t> data,
                                                     const EncoderSettings& settings,
                                                     const EncodeProgress& progress);

struct SdkDecoded {
  SRes result = SZ_OK;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  std::vector<std::uint8_t> output;
  std::size_t input_used = 0;  // LZMA data bytes the decoder read
};

// The SDK's one-call decoder over a whole .lzma stream (header first), into at most
// `output_room` bytes; the header's size field is not looked at.
SdkDecoded sdk_decode(std::span<const std::uint8_t> stream, std::size_t output_room);

// The kernel a stream holds: nothing when the decoder rejects it, the output is not exactly the
// header's size, or input is left over (an end marker, trailing bytes).
std::optional<std::vector<std::uint8_t>> unpack_stream(std::span<const std::uint8_t> stream);

}  // namespace tavrine::host

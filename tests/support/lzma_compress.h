// Real data compressed by the LZMA SDK's encoder, for tests that need ordinary streams.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A whole .lzma stream: the header with the real size and a dictionary of 2^dict_bits bytes
// (12..27), then the SDK encoder's data, with an end marker when asked for. Throws
// std::invalid_argument for properties out of range and std::runtime_error when the encoder fails.
std::vector<uint8_t> lzma_compress(std::span<const uint8_t> data, unsigned lc, unsigned lp, unsigned pb,
                                   unsigned dict_bits, bool end_marker);

// Test data that packs the way a kernel does: MIPS-looking instruction words, repeated with some
// variation, so that the encoder uses literals and matches at many distances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrine::testing {

std::vector<uint8_t> kernel_like_bytes(size_t size, uint32_t seed = 1);

}  // namespace tavrine::testing

// The filler that the build links into the sample kernel to give it a realistic size, so that the
// loader's decoder has real work to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrine::sample {

// Exactly `size` bytes, the same for every call with the same size.
std::vector<std::uint8_t> make_padding(std::size_t size);

}  // namespace tavrine::sample

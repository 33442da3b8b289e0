// Sealing the sample kernel's flat binary: storing, in its last word, the CRC-32 of every byte
// before it (samples/sample_image.h), which the program checks against its loaded bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tavrine::sample {

// Why an image cannot be sealed; the caller names the file.
class SealError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The CRC-32 of every byte before the last word. The image must hold at least that word.
std::uint32_t image_checksum(const std::vector<std::uint8_t>& image);

// The little-endian word at the end of the image.
std::uint32_t stored_checksum(const std::vector<std::uint8_t>& image);

// Replaces the placeholder in the last word with image_checksum(image). Throws SealError, leaving
// the image unchanged, when the image is not a whole number of words, holds nothing but the
// checksum word, or does not end in the placeholder (not a sample kernel, or sealed already).
void seal_image(std::vector<std::uint8_t>& image);

}  // namespace tavrine::sample

#include "samples/seal.h"

#include <string>

#include "host/hex.h"
#include "samples/crc32.h"
#include "samples/sample_image.h"

namespace tavrine::sample {

namespace {

constexpr std::size_t word_size = SAMPLE_CHECKSUM_SIZE;

}  // namespace

std::uint32_t image_checksum(const std::vector<std::uint8_t>& image) {
  return crc32(image.data(), image.size() - word_size);
}

std::uint32_t stored_checksum(const std::vector<std::uint8_t>& image) {
  const std::uint8_t* word = image.data() + image.size() - word_size;
  return std::uint32_t{word[0]} | std::uint32_t{word[1]} << 8 | std::uint32_t{word[2]} << 16 |
         std::uint32_t{word[3]} << 24;
}

void seal_image(std::vector<std::uint8_t>& image) {
  if (image.size() % word_size != 0)
    throw SealError("is " + std::to_string(image.size()) +
                    " bytes long, not a whole number of 32-bit words");
  if (image.size() <= word_size)
    throw SealError("is " + std::to_string(image.size()) +
                    " bytes long, too short for a program and its checksum word");
  if (const std::uint32_t last = stored_checksum(image); last != SAMPLE_CHECKSUM_PLACEHOLDER)
    throw SealError("ends in " + host::hex(last, 8) + ", not the checksum placeholder " +
                    host::hex(SAMPLE_CHECKSUM_PLACEHOLDER, 8) +
                    ": not an unsealed sample kernel image");
  const std::uint32_t checksum = image_checksum(image);
  for (std::size_t i = 0; i < word_size; ++i)
    image[image.size() - word_size + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
}

}  // namespace tavrine::sample

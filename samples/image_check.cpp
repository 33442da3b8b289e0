#include "samples/image_check.h"

#include <stdint.h>

#include "samples/crc32.h"

// Placed by samples/sample_kernel.ld: the image's first byte and its last word, the checksum.
extern "C" {
extern const uint8_t sample_image_start[];
extern const uint32_t sample_image_checksum;
}

bool image_is_intact() {
  const uintptr_t start = reinterpret_cast<uintptr_t>(sample_image_start);
  const uintptr_t checksum_address = reinterpret_cast<uintptr_t>(&sample_image_checksum);
  return tavrine::sample::crc32(sample_image_start, checksum_address - start) ==
         sample_image_checksum;
}

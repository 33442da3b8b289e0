/* The SDK decoder copies its last few input bytes with memcpy; there is no C library. */
#include <stddef.h>

#include "platform/boot_phase.h"

TAVRINE_BOOT_PHASE(decoder, memcpy)
void *memcpy(void *destination, const void *source, size_t count)
{
  unsigned char *to = destination;
  const unsigned char *from = source;
  while (count-- != 0)
    *to++ = *from++;
  return destination;
}

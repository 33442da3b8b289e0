/* The SDK decoder's one need of the C library on the target: memcpy (unpack/memcpy.c). */
#ifndef TAVRINE_FREESTANDING_STRING_H
#define TAVRINE_FREESTANDING_STRING_H

#include <stddef.h>

void *memcpy(void *destination, const void *source, size_t count);

#endif

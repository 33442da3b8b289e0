/*
 * The LZMA SDK's decoder, compiled from the SDK's own LzmaDec.c with 32-bit probability cells and
 * the decoder's flags (cmake/decoder-flags.cmake), apart from its wrapper lzma_in_place.c, which
 * is built as the rest of the loader. Its routines declare no boot phase: the link counts them as
 * the decoder (platform/boot_phase.h). With the SDK's internals at hand, this file checks what
 * the wrapper and its header take from them.
 */
#include "unpack/lzma_in_place.h"
#include "unpack/lzma_sdk_internals.h"

#include "LzmaDec.c"

/* The SDK's count at the smallest, a middle and the largest lc + lp. */
#define SDK_CELL_COUNT(lc, lp) (LZMA_BASE_SIZE + ((uint32_t)LZMA_LIT_SIZE << ((lc) + (lp))))
_Static_assert(LZMA_IN_PLACE_CELL_COUNT(0, 0) == SDK_CELL_COUNT(0, 0) &&
                   LZMA_IN_PLACE_CELL_COUNT(1, 2) == SDK_CELL_COUNT(1, 2) &&
                   LZMA_IN_PLACE_CELL_COUNT(8, 4) == SDK_CELL_COUNT(8, 4),
               "LZMA_IN_PLACE_CELL_COUNT is not the SDK's cell count");
_Static_assert(LZMA_SDK_PROBABILITY_SCALE == kBitModelTotal, "not the SDK's probability scale");
_Static_assert(LZMA_SDK_RANGE_CODER_START_BYTES == RC_INIT_SIZE, "not the SDK's range coder start");
_Static_assert(LZMA_SDK_END_MARK_LENGTH == kMatchSpecLenStart, "not the SDK's end mark length");

/*
 * One-call LZMA decoding in place, over the LZMA SDK's decoder: the output buffer is the whole
 * dictionary, the input is read where it lies, and the probability cells are the caller's.
 */
#ifndef TAVRINE_UNPACK_LZMA_IN_PLACE_H
#define TAVRINE_UNPACK_LZMA_IN_PLACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum lzma_in_place_result { LZMA_IN_PLACE_OK = 0, LZMA_IN_PLACE_DATA_ERROR = 1 };

/*
 * The number of 32-bit probability cells that lc and lp call for, as the SDK's LzmaDec.c counts
 * them (it keeps its counts to itself): 1846 is its LZMA_BASE_SIZE, the cells of the state,
 * distance and length models that lie before the literal coders; 0x300 (768) is its
 * LZMA_LIT_SIZE, the cells of one literal coder, of which there are 2^(lc + lp).
 * lzma_in_place.c checks both against the SDK's own.
 */
#define LZMA_IN_PLACE_CELL_COUNT(lc, lp) (1846u + (0x300u << ((lc) + (lp))))

/* LZMA_IN_PLACE_CELL_COUNT(lc, lp). */
uint32_t lzma_in_place_cell_count(uint32_t lc, uint32_t lp);

/*
 * Sets the cell_count(lc, lp) cells at `cells` to half the probability scale, then decodes from
 * [input, input + input_size) to `output` until output_size bytes are produced or the end marker
 * is decoded. A data error: fewer than 5 input bytes, the input running out while the range coder
 * needs a byte (also in the normalisation after the last symbol), or a match or repeat reaching
 * back before the first output byte. Not examined: the first range-coder byte, input left over,
 * the range coder's code after an end marker.
 */
enum lzma_in_place_result lzma_decode_in_place(uint32_t lc, uint32_t lp, uint32_t pb, uint32_t *cells,
                                               const uint8_t *input, size_t input_size, uint8_t *output,
                                               size_t output_size);

#ifdef __cplusplus
}
#endif

#endif

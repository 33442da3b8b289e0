/*
 * The wrapper around the SDK decoder (lzma_sdk_decoder.c compiles the SDK's LzmaDec.c, with the
 * decoder's own flags); what it takes from the SDK's internals is in lzma_sdk_internals.h.
 *
 * The SDK's streaming decoder is stricter than what the loader accepts in two places, and sets
 * its cells only once the range coder has started; this wrapper evens that out:
 * - it rejects a first range-coder byte other than 0: the five start bytes go in from a copy
 *   whose first byte is 0, the rest straight from the input;
 * - after an end marker it rejects a non-zero range coder code: that result is taken as success.
 *   It is SZ_ERROR_DATA with remainLen == kMatchSpecLenStart (LZMA_SDK_END_MARK_LENGTH), which
 *   SDK 9.22 returns for nothing else. remainLen becomes kMatchSpecLenStart only after
 *   LzmaDec_DecodeReal has decoded the end marker (it stores kMatchSpecLenStart plus the marker's
 *   length, which LzmaDec_DecodeReal2 cuts back to kMatchSpecLenStart), and that ends
 *   LzmaDec_DecodeToDic's loop. Every SZ_ERROR_DATA inside the loop comes while remainLen is
 *   below it: the loop runs only while remainLen differs from it, and LzmaDec_DecodeReal returns
 *   its errors before it stores remainLen. The one SZ_ERROR_DATA with remainLen ==
 *   kMatchSpecLenStart is the return behind the loop, taken when the range coder's code is not 0;
 * - the cells are set here, before any input byte is read, and also when nothing is to be
 *   produced. The rest of what the SDK's LzmaDec_InitStateReal does (repeat distances, state) is
 *   done here with them, and needInitState is cleared, so that the SDK does not set every cell a
 *   second time: a boot of the default image (lc 1, lp 2: 7,990 cells) runs 23,986 fewer
 *   instructions for it, 3,545,121 against 3,569,107 (tavrine-sim --count), about 3 per cell.
 * Its dictionary size is set beyond any output, so that match distances are bounded by the output
 * produced so far and by nothing else.
 */
#include "platform/boot_phase.h"
#include "unpack/lzma_in_place.h"
#include "unpack/lzma_sdk_internals.h"

#include "LzmaDec.h"

TAVRINE_BOOT_PHASE(decoder_call, lzma_in_place_cell_count)
uint32_t lzma_in_place_cell_count(uint32_t lc, uint32_t lp)
{
  return LZMA_IN_PLACE_CELL_COUNT(lc, lp);
}

TAVRINE_BOOT_PHASE(decoder_call, lzma_decode_in_place)
enum lzma_in_place_result lzma_decode_in_place(uint32_t lc, uint32_t lp, uint32_t pb, uint32_t *cells,
                                               const uint8_t *input, size_t input_size, uint8_t *output,
                                               size_t output_size)
{
  CLzmaDec decoder;
  Byte start[LZMA_SDK_RANGE_CODER_START_BYTES];
  const uint32_t cell_count = lzma_in_place_cell_count(lc, lp);
  const size_t start_size =
      input_size < LZMA_SDK_RANGE_CODER_START_BYTES ? input_size : LZMA_SDK_RANGE_CODER_START_BYTES;
  size_t used;
  size_t i;
  ELzmaStatus status;
  SRes result;

  for (i = 0; i < cell_count; i++)
    cells[i] = LZMA_SDK_PROBABILITY_SCALE >> 1;

  decoder.prop.lc = lc;
  decoder.prop.lp = lp;
  decoder.prop.pb = pb;
  decoder.prop.dicSize = 0xFFFFFFFF;
  decoder.probs = cells;
  decoder.numProbs = cell_count;
  decoder.dic = output;
  decoder.dicBufSize = output_size;
  LzmaDec_Init(&decoder);
  decoder.reps[0] = decoder.reps[1] = decoder.reps[2] = decoder.reps[3] = 1;
  decoder.state = 0;
  decoder.needInitState = 0;

  for (i = 0; i < start_size; i++)
    start[i] = input[i];
  if (start_size > 0)
    start[0] = 0;

  used = start_size;
  result = LzmaDec_DecodeToDic(&decoder, output_size, start, &used, LZMA_FINISH_ANY, &status);
  if (result == SZ_OK && status == LZMA_STATUS_NEEDS_MORE_INPUT)
  {
    used = input_size - start_size;
    result = LzmaDec_DecodeToDic(&decoder, output_size, input + start_size, &used, LZMA_FINISH_ANY, &status);
  }

  if (result == SZ_ERROR_DATA && decoder.remainLen == LZMA_SDK_END_MARK_LENGTH)
    return LZMA_IN_PLACE_OK;
  if (result != SZ_OK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
    return LZMA_IN_PLACE_DATA_ERROR;
  return LZMA_IN_PLACE_OK;
}

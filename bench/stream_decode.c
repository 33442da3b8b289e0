#include "bench/stream_decode.h"

#include "LzmaDec.h"
#include "unpack/lzma_in_place.h"

/* The .lzma header: properties byte, dictionary size (4 bytes), uncompressed size (8 bytes). */
#define HEADER_SIZE (LZMA_PROPS_SIZE + 8)
/* The properties byte is (pb * 5 + lp) * 9 + lc, with lc < 9, lp < 5, pb < 5. */
#define PROPERTIES_LIMIT (9 * 5 * 5)

static int read_properties(const uint8_t *stream, size_t stream_size, CLzmaProps *props)
{
  unsigned byte;
  if (stream_size < HEADER_SIZE || stream[0] >= PROPERTIES_LIMIT)
    return 0;
  byte = stream[0];
  props->lc = byte % 9;
  byte /= 9;
  props->lp = byte % 5;
  props->pb = byte / 5;
  /* Beyond any output, as the loader sets it: match distances are bounded by the output so far. */
  props->dicSize = 0xFFFFFFFF;
  return 1;
}

uint32_t bench_stream_cell_count(const uint8_t *stream, size_t stream_size)
{
  CLzmaProps props;
  if (!read_properties(stream, stream_size, &props))
    return 0;
  return LZMA_IN_PLACE_CELL_COUNT(props.lc, props.lp);
}

uint64_t bench_stream_output_size(const uint8_t *stream, size_t stream_size)
{
  uint64_t size = 0;
  int i;
  if (stream_size < HEADER_SIZE)
    return 0;
  for (i = 7; i >= 0; i--)
    size = size << 8 | stream[LZMA_PROPS_SIZE + i];
  return size;
}

enum bench_decode_result bench_decode_stream(const uint8_t *stream, size_t stream_size, uint32_t *cells,
                                             uint8_t *output, size_t output_room)
{
  CLzmaDec decoder;
  ELzmaStatus status;
  SizeT used;
  SRes result;
  const uint64_t size = bench_stream_output_size(stream, stream_size);

  if (!read_properties(stream, stream_size, &decoder.prop))
    return BENCH_DECODE_BAD_HEADER;
  if (size > output_room)
    return BENCH_DECODE_TOO_LARGE;
  decoder.probs = (CLzmaProb *)cells;
  decoder.numProbs = bench_stream_cell_count(stream, stream_size);
  decoder.dic = output;
  decoder.dicBufSize = (SizeT)size;
  LzmaDec_Init(&decoder);

  used = stream_size - HEADER_SIZE;
  result = LzmaDec_DecodeToDic(&decoder, (SizeT)size, stream + HEADER_SIZE, &used, LZMA_FINISH_ANY, &status);
  if (result != SZ_OK || decoder.dicPos != size)
    return BENCH_DECODE_DATA_ERROR;
  return BENCH_DECODE_OK;
}

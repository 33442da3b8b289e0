/*
 * The baseline: the LZMA SDK's decoder alone over a loader's payload stream, with nothing of the
 * loader around it. The benchmark places the stream's length (a 32-bit word) and the stream right
 * behind the program's image; the kernel is decoded to the kernel load address, and the cells
 * lie behind the stream.
 */
#include <stdint.h>

#include "bench/stream_decode.h"
#include "platform/memory_map.h"

extern const uint8_t baseline_input[];

int baseline_main(void);

int baseline_main(void)
{
  const uint32_t length = *(const uint32_t *)baseline_input;
  const uint8_t *stream = baseline_input + sizeof length;
  uint32_t *cells = (uint32_t *)(((uintptr_t)stream + length + 3) & ~(uintptr_t)3);
  return bench_decode_stream(stream, length, cells, (uint8_t *)TAVRINE_KERNEL_LOAD_ADDRESS,
                             TAVRINE_KERNEL_AREA_SIZE) != BENCH_DECODE_OK;
}

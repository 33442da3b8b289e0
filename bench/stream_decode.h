/*
 * A whole .lzma stream (13-byte header, then the LZMA data) decoded by the LZMA SDK's decoder in
 * one call, as the loader drives it: the output buffer is the whole dictionary and the
 * probability cells are the caller's. Shared by the baseline program on the board and the host
 * decoder, so that both run the SDK alone over the loader's stream.
 */
#ifndef TAVRINE_BENCH_STREAM_DECODE_H
#define TAVRINE_BENCH_STREAM_DECODE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum bench_decode_result {
  BENCH_DECODE_OK = 0,
  BENCH_DECODE_BAD_HEADER = 1, /* shorter than the header, or a properties byte of 225 or more */
  BENCH_DECODE_TOO_LARGE = 2,  /* the header's size exceeds the room given */
  BENCH_DECODE_DATA_ERROR = 3,
};

/* From the header: the 32-bit probability cells the stream needs (0 for a bad header), and the
   uncompressed size. */
uint32_t bench_stream_cell_count(const uint8_t *stream, size_t stream_size);
uint64_t bench_stream_output_size(const uint8_t *stream, size_t stream_size);

/* Decodes the stream's header size of bytes to `output`. */
enum bench_decode_result bench_decode_stream(const uint8_t *stream, size_t stream_size, uint32_t *cells,
                                             uint8_t *output, size_t output_room);

#ifdef __cplusplus
}
#endif

#endif

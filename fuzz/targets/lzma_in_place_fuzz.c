/*
 * The decoder wrapper over any header and data: the input is a .lzma header (properties byte,
 * dictionary size, uncompressed size) followed by LZMA data, as the loader's payload holds it.
 * The result must be OK or a data error.
 *
 * The output and the cells lie at the far end of blocks kept from one run to the next (a fresh
 * block of up to 12 MiB of cells each run would cost more than the decoding), the rest of each
 * block poisoned, so that AddressSanitizer reports any access before the first output byte or
 * cell, and the heap block's own end any access after the last. The LZMA data is copied to the
 * far end of such a block too, away from the header.
 *
 * Under MemorySanitizer the output is marked unwritten before each run: a decision on an output
 * byte that the decoder has not written is reported where it is made, and afterwards the written
 * bytes must be one run from the first output byte, every byte after them still unwritten (a copy
 * of an unwritten byte would leave a hole in the run). That check looks at every byte, so there
 * the kernel sizes are folded into a smaller range.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "unpack/lzma_in_place.h"

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef FUZZ_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif
#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#include <sanitizer/msan_interface.h>
#define FUZZ_MEMORY_SANITIZER 1
#endif
#endif

enum {
  header_size = 13,
  /* The loader refuses a properties byte of (pb * 5 + lp) * 9 + lc with pb 5 or more. */
  properties_limit = 225,
  /* The largest lc + lp that an accepted properties byte gives: lc 8, lp 4. */
  max_lc = 8,
  max_lp = 4,
};

/* Kernel sizes are folded into 0 .. max_output bytes, so that a run stays fast. */
#ifdef FUZZ_MEMORY_SANITIZER
static const size_t max_output = (size_t)1 << 16;
#else
static const size_t max_output = (size_t)1 << 20;
#endif

static uint32_t little_endian_word(const uint8_t *bytes)
{
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

/* A block kept for the whole fuzzing run, of which only the last `size` bytes are in use. */
struct far_end_block {
  uint8_t *start;
  size_t room;
  size_t unused; /* the poisoned bytes before the part in use */
};

/* The block grows to `room` bytes when it is smaller. */
static void *far_end(struct far_end_block *block, size_t room, size_t size)
{
  if (block->start == NULL || block->room < room) {
#ifdef FUZZ_ADDRESS_SANITIZER
    if (block->start != NULL)
      ASAN_UNPOISON_MEMORY_REGION(block->start, block->room);
#endif
    free(block->start);
    if ((block->start = malloc(room)) == NULL)
      abort();
    block->room = room;
    block->unused = 0;
  }
  const size_t unused = block->room - size;
#ifdef FUZZ_ADDRESS_SANITIZER
  /* Only the change since the last run: poisoning the whole block each time costs more than most runs. */
  if (unused > block->unused)
    ASAN_POISON_MEMORY_REGION(block->start + block->unused, unused - block->unused);
  else
    ASAN_UNPOISON_MEMORY_REGION(block->start + unused, block->unused - unused);
#endif
  block->unused = unused;
  return block->start + unused;
}

#ifdef FUZZ_MEMORY_SANITIZER
static void check_written_run(const uint8_t *output, size_t size)
{
  const intptr_t first_unwritten = __msan_test_shadow(output, size);
  if (first_unwritten < 0)
    return;
  for (size_t i = (size_t)first_unwritten; i < size; i++)
    if (__msan_test_shadow(output + i, 1) != 0)
      abort(); /* written after a byte that was left unwritten */
}
#endif

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static struct far_end_block input_block;
  static struct far_end_block output_block;
  static struct far_end_block cell_block;

  if (size < header_size || data[0] >= properties_limit)
    return 0;
  const uint32_t properties = data[0];
  const uint32_t pb = properties / 45;
  const uint32_t lp = properties % 45 / 9;
  const uint32_t lc = properties % 9;
  const size_t output_size = little_endian_word(data + 5) % (max_output + 1);

  const size_t cell_room = lzma_in_place_cell_count(max_lc, max_lp) * sizeof(uint32_t);
  uint32_t *const cells = far_end(&cell_block, cell_room, lzma_in_place_cell_count(lc, lp) * sizeof(uint32_t));
  uint8_t *const output = far_end(&output_block, max_output, output_size);
#ifdef FUZZ_MEMORY_SANITIZER
  __msan_poison(output, output_size);
#endif

  const size_t input_size = size - header_size;
  uint8_t *const input = far_end(&input_block, input_size, input_size);
  memcpy(input, data + header_size, input_size);

  const enum lzma_in_place_result result =
      lzma_decode_in_place(lc, lp, pb, cells, input, input_size, output, output_size);
  if (result != LZMA_IN_PLACE_OK && result != LZMA_IN_PLACE_DATA_ERROR)
    abort();
#ifdef FUZZ_MEMORY_SANITIZER
  check_written_run(output, output_size);
#endif
  return 0;
}

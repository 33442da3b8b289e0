/*
 * What the decoder wrapper (lzma_in_place.c) takes from the internals of the LZMA SDK 9.22
 * decoder, which LzmaDec.c keeps to itself. lzma_sdk_decoder.c, which compiles LzmaDec.c, checks
 * each against the SDK's own.
 */
#ifndef TAVRINE_UNPACK_LZMA_SDK_INTERNALS_H
#define TAVRINE_UNPACK_LZMA_SDK_INTERNALS_H

/* kBitModelTotal: the probability scale; every cell starts at half of it. */
#define LZMA_SDK_PROBABILITY_SCALE (1u << 11)

/* RC_INIT_SIZE: the bytes that start the range coder. */
#define LZMA_SDK_RANGE_CODER_START_BYTES 5

/*
 * kMatchSpecLenStart: one more than the longest match (2 + 8 + 8 + 256 lengths from 2); the
 * decoder's remainLen holds it once the end marker has been decoded.
 */
#define LZMA_SDK_END_MARK_LENGTH 274

#endif

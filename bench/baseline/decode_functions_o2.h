/*
 * Forced ahead of LzmaDec.c (-include) by one of the benchmark's decoder variants: the SDK's two
 * decode functions, LzmaDec_DecodeReal (the symbol loop) and LzmaDec_DecodeReal2 (which drives
 * it), at -O2 without the first scheduling pass, while the rest of the decoder keeps the file's
 * flags. GCC gives a function the attributes of its earlier declarations.
 */
#include "LzmaDec.h"

#define DECODE_FUNCTION_OPTIMIZATION __attribute__((optimize("O2", "no-schedule-insns")))

static int MY_FAST_CALL LzmaDec_DecodeReal(CLzmaDec *p, SizeT limit, const Byte *bufLimit)
    DECODE_FUNCTION_OPTIMIZATION;
static int MY_FAST_CALL LzmaDec_DecodeReal2(CLzmaDec *p, SizeT limit, const Byte *bufLimit)
    DECODE_FUNCTION_OPTIMIZATION;

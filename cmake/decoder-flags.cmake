# The flags the loader's SDK decoder (unpack/lzma_sdk_decoder.c: LzmaDec.c alone) is built with,
# after the target flags.
set(TAVRINE_DECODER_FLAGS -Os)

# The flags the loader's SDK decoder (unpack/lzma_sdk_decoder.c: LzmaDec.c alone) is built with,
# after the target flags. Read by the target project (unpack/) and by the benchmark, which finds
# them among its decoder variants (bench/decoder-variants.cmake) to set the loader's decoder beside
# its baseline; a choice remade here needs its variant there.
#
# The decoder runs 99 % of a boot's instructions, so it takes the variant with the fewest
# instructions per output byte among those that add at most about 500 bytes of code to -Os. On a
# real kernel (Debian's 4kc-malta MIPS32r2 kernel, 16,679,280 bytes, packed by
# `lzma_alone e -lc1 -lp2 -pb2 -d21`) the benchmark counted, per output byte: -Os 80.44 untuned
# and 79.30 with branch-likely; these flags 76.05, 412 bytes larger; -O3 without the first
# scheduling pass 75.32, but 968 bytes larger. Branch-likely lets the compiler fill a branch's
# delay slot from its target. The first scheduling pass, before register allocation, is what
# costs plain -O2 its lead (82.05): it spills more values to the stack, and -Os leaves it off;
# the second pass, which orders the allocated code for the pipeline, stays on as with -Os.
set(TAVRINE_DECODER_FLAGS -O2 -fno-schedule-insns -mbranch-likely)

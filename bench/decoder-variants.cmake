# The benchmark's flag table: the builds of the SDK decoder (LzmaDec.c alone) that the baseline
# program is made with, so that the loader's choice (cmake/decoder-flags.cmake) can be remade from
# measurements. Each variant's flags follow the target flags (cmake/target-flags.cmake: tuned for
# the board's core, branch-likely off), and so override them; a variant's -mtune replaces the
# target's. The first variant is the one the table sets the others against: -Os tuned for no core
# in particular, the loader's decoder before it was built for the board's core. Read by the target
# project (bench/baseline/, which builds baseline-<name>.elf and .bin for each) and by the host
# project (the table's rows).
include_guard(DIRECTORY)

set(TAVRINE_DECODER_VARIANTS)

# tavrine_decoder_variant(<name> <flag>... [LABEL <text>]): a build of the decoder, named in the
# table by its flags or by LABEL.
macro(tavrine_decoder_variant name)
  cmake_parse_arguments(variant "" "LABEL" "" ${ARGN})
  list(APPEND TAVRINE_DECODER_VARIANTS ${name})
  set(TAVRINE_DECODER_VARIANT_${name}_FLAGS ${variant_UNPARSED_ARGUMENTS})
  if(NOT variant_LABEL)
    list(JOIN variant_UNPARSED_ARGUMENTS " " variant_LABEL)
  endif()
  set(TAVRINE_DECODER_VARIANT_${name}_LABEL "${variant_LABEL}")
endmacro()

tavrine_decoder_variant(os_any_core -Os -mtune=mips32r2)
# -Os as GCC tunes it for the 1004Kc: with branch-likely, which the target flags turn off.
tavrine_decoder_variant(os -Os -mbranch-likely)
tavrine_decoder_variant(os_decode_o2 -Os -mbranch-likely
  "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/baseline/decode_functions_o2.h"
  LABEL "-Os -mbranch-likely, the two decode functions at -O2 -fno-schedule-insns")
tavrine_decoder_variant(o2 -O2 -fno-schedule-insns -mbranch-likely)
tavrine_decoder_variant(o3 -O3 -fno-schedule-insns -mbranch-likely)
# -O2 and -O3 as they come: with the first scheduling pass, which -Os leaves off.
tavrine_decoder_variant(o2_scheduled -O2 -mbranch-likely)
tavrine_decoder_variant(o3_scheduled -O3 -mbranch-likely)

/*
 * The baseline program at the link base: its code (the entry first) and its stack, all in the
 * flat image, and baseline_input at the image's end, where the benchmark appends the stream.
 * Run through the C preprocessor with platform/memory_map.h.
 */
#include "platform/memory_map.h"

OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(baseline_entry)

SECTIONS
{
  . = TAVRINE_LINK_BASE;

  .text : {
    KEEP(*(.text.entry))
    *(.text .text.*)
    . = ALIGN(16);
    . += TAVRINE_STACK_SIZE;
    baseline_stack_top = .;
    baseline_input = .;
  } =0

  .not_in_image (NOLOAD) : {
    *(.data .data.* .sdata .sdata.* .lit4 .lit8 .got)
    *(.rodata .rodata.* .bss .bss.* .sbss .sbss.* .scommon COMMON)
  }
  ASSERT(SIZEOF(.not_in_image) == 0, "the baseline program holds data: it must be code only")

  /DISCARD/ : {
    *(.reginfo) *(.MIPS.abiflags) *(.MIPS.options) *(.pdr) *(.gnu.attributes) *(.comment)
    *(.note*) *(.mdebug*) *(.rel.dyn)
  }
}

/*
 * The sample kernel, linked where the loader unpacks and enters its kernel. Run through the C
 * preprocessor. The image is copy-free: everything the program needs lies in its loaded bytes,
 * code first with the entry at the first byte, then its strings and data, the build's padding and
 * last the checksum word. There is no .bss, since nothing would clear it.
 */
#include "platform/memory_map.h"
#include "samples/sample_image.h"

OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(sample_kernel_entry)
EXTERN(sample_kernel_entry)

/* One segment: the image alone, without the ELF headers in front of it. */
PHDRS
{
	image PT_LOAD;
}

SECTIONS
{
	. = TAVRINE_KERNEL_LOAD_ADDRESS;
	sample_image_start = .;

	.text : {
		KEEP(*(.text.sample_kernel_entry))
		*(.text .text.*)
	} :image
	.rodata : {
		*(.tavrine.messages)
		*(.rodata .rodata.*)
	}
	.data : {
		*(.data .data.*)
	}
	.sample.padding : {
		KEEP(*(.sample.padding))
	}
	.sample.checksum ALIGN(4) : {
		sample_image_checksum = .;
		LONG(SAMPLE_CHECKSUM_PLACEHOLDER)
	}
	sample_image_end = .;
	ASSERT(sample_image_end <= TAVRINE_LINK_BASE,
	       "sample kernel: the image runs into the loader; lower TAVRINE_SAMPLE_PADDING_SIZE")

	.bss (NOLOAD) : {
		*(.bss .bss.* .sbss .sbss.* .scommon COMMON)
	}
	ASSERT(SIZEOF(.bss) == 0,
	       "sample kernel: nothing would clear .bss; give every variable an initial value")

	/* Not loaded: marks the ELF's calling convention for the debugger. */
	.mdebug.abi32 0 : { KEEP(*(.mdebug.abi32)) }

	/DISCARD/ : {
		*(.reginfo) *(.MIPS.abiflags) *(.MIPS.options) *(.pdr) *(.gnu.attributes) *(.comment) *(.note*)
	}
}

/*
 * The console test program at the kernel load address: one loadable segment with its code, its
 * tables and the console's messages (kept in their own section, as the loader keeps them); above
 * it, in RAM the board fills with zeros, the call log and the stack. Run through the C
 * preprocessor with platform/memory_map.h.
 */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(console_table_entry)

PHDRS
{
	program PT_LOAD;
}

SECTIONS
{
	. = TAVRINE_KERNEL_LOAD_ADDRESS;
	.text : {
		KEEP(*(.text.entry))
		*(.text .text.*)
		*(.tavrine.messages)
		*(.rodata .rodata.*)
	} :program

	/* The tables are constants and the log lies in RAM of its own: no initialised data. */
	.not_loaded (NOLOAD) : {
		*(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* COMMON)
	}
	ASSERT(SIZEOF(.not_loaded) == 0, "the console test program holds variables: it must not")

	. = ALIGN(16);
	call_log = .;
	. += 0x10000;	/* room for call_log.h's CallLog, about 17 KiB */
	console_table_stack_top = . + TAVRINE_STACK_SIZE;

	/DISCARD/ : {
		*(.reginfo) *(.MIPS.abiflags) *(.MIPS.options) *(.pdr) *(.gnu.attributes) *(.comment) *(.note*) *(.mdebug*)
	}
}

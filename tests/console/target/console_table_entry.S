/*
 * The console test program's entry: a stack of its own, then console_table_main(a0, a1) with the
 * boot arguments as the board's firmware passed them, then the halt at table_done. A fatal stop
 * of the formatter halts inside the console instead.
 */
	.set	noreorder
	.section .text.entry, "ax", @progbits
	.globl	console_table_entry
console_table_entry:
	la	$sp, console_table_stack_top
	jal	console_table_main
	 addiu	$sp, $sp, -16		/* the o32 argument area of the call */
	.globl	table_done
table_done:
	b	table_done
	 nop

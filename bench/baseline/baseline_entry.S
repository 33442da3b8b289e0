/*
 * The baseline program's entry, its first byte: a stack in its own image, the decoder, then a
 * jump to the kernel load address when the stream decoded (the simulator stops there) or a halt.
 */
#include "platform/memory_map.h"

	.set	noreorder
	.section .text.entry, "ax", @progbits
	.globl	baseline_entry
	.type	baseline_entry, @function
baseline_entry:
	la	$sp, baseline_stack_top - TAVRINE_STACK_ARGUMENT_AREA
	jal	baseline_main
	 nop
	bnez	$v0, halt
	 nop
	li	$t0, TAVRINE_KERNEL_LOAD_ADDRESS
	jr	$t0
	 nop
halt:	b	halt
	 nop
	.size	baseline_entry, . - baseline_entry

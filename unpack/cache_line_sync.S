/*
 * void cache_line_sync(uint32_t start, uint32_t length)
 *
 * Writes back and invalidates in the data cache, then invalidates in the instruction cache, every
 * 32-byte line that holds a byte of [start, start + length), in ascending order. A length of 0
 * makes no cache operation. No barrier of its own: a caller that needs one adds it.
 */
#include "platform/mips/cache_ops.h"

	.set	noreorder
	.section .text.phase.kernel_sync.cache_line_sync, "ax", @progbits
	/* 16-byte aligned and padded, as the assembler lays out .text: the image keeps the size
	   that the boot cost figures in the README were measured with. */
	.align	4
	.globl	cache_line_sync
	.type	cache_line_sync, @function
	.ent	cache_line_sync
cache_line_sync:
	beqz	$a1, 1f
	 addu	$a1, $a0, $a1			/* one past the last byte */
	addiu	$a1, $a1, -1			/* the last byte */
	li	$t0, -TAVRINE_CACHE_LINE_SIZE
	and	$a0, $a0, $t0			/* first line */
	and	$a1, $a1, $t0			/* last line */
	addiu	$a1, $a1, TAVRINE_CACHE_LINE_SIZE	/* the line after the last */
	sync_cache_lines $a0, $a1
1:	jr	$ra
	 nop
	.end	cache_line_sync
	.size	cache_line_sync, . - cache_line_sync

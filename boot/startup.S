/*
 * startup: the image's first instruction, entered by the boot firmware at the load address with
 * the boot arguments in a0-a3 and no stack. Puts coprocessor 0 into a known state, moves the
 * linked extent to the link base when it runs elsewhere (and makes the copy visible to
 * instruction fetch), zeroes the variable area, sets the stack and jumps to boot_main at its link
 * address. No stack, no calls; writes only temporaries, ra and sp. Until the final jump it runs at
 * the load address, so it reaches its own code by relative branches only.
 */
#include "platform/memory_map.h"
#include "platform/mips/cache_ops.h"

#define CP0_COUNT $9
#define CP0_COMPARE $11
#define CP0_STATUS $12
#define CP0_CAUSE $13
#define CP0_WATCHLO $18
#define CP0_WATCHHI $19

/* Status: CU0 set; KSU, ERL, EXL and IE cleared. */
#define STATUS_SET_THEN_FLIP 0x1000001F
#define STATUS_FLIP 0x1F

	.set	noreorder
	.section .text.entry, "ax", @progbits
	.align	2
	/* The boot phases in here, for the boot cost benchmark: the copy loop from its begin to the
	   sync's begin, the cache line sync over the copy from there to its end. */
	.globl	phase_copy_loop_begin, phase_copy_sync_begin, phase_copy_sync_end
	.globl	startup
	.type	startup, @function
	.ent	startup
startup:
	mtc0	$zero, CP0_WATCHLO
	mtc0	$zero, CP0_WATCHHI
	mtc0	$zero, CP0_CAUSE
	mfc0	$t0, CP0_STATUS
	li	$t1, STATUS_SET_THEN_FLIP
	or	$t0, $t0, $t1
	xori	$t0, $t0, STATUS_FLIP
	mtc0	$t0, CP0_STATUS
	ehb
	mtc0	$zero, CP0_COUNT
	mtc0	$zero, CP0_COMPARE
	ehb

	/* Where do we run? ra receives the run address of probe. */
	la	$t0, probe
	bal	probe
	 nop
probe:
	subu	$t1, $ra, $t0			/* relocation offset */
	beqz	$t1, clear_variables
	 nop

	/* Copy the extent word by word, ascending; destination and end lie in the upper half of
	   the address space, where the signed comparison agrees with address order. */
	li	$t2, TAVRINE_LINK_BASE		/* destination */
	la	$t3, extent_end
	addu	$t4, $t2, $t1			/* source: the load address */
phase_copy_loop_begin:
copy_word:
	lw	$t5, 0($t4)
	sw	$t5, 0($t2)
	addiu	$t2, $t2, 4
	slt	$t6, $t2, $t3
	bnez	$t6, copy_word
	 addiu	$t4, $t4, 4

phase_copy_sync_begin:
	li	$t2, TAVRINE_LINK_BASE
	sync_cache_lines $t2, $t3
	sync

phase_copy_sync_end:
clear_variables:
	la	$t2, variable_area
	la	$t3, variable_area_end
clear_word:
	beq	$t2, $t3, enter_boot_main
	 nop
	sw	$zero, 0($t2)
	b	clear_word
	 addiu	$t2, $t2, 4

enter_boot_main:
	la	$sp, stack_top - TAVRINE_STACK_ARGUMENT_AREA
	la	$t0, boot_main
	jr	$t0
	 nop
	.end	startup
	.size	startup, . - startup

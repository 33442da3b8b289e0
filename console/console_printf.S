/*
 * console_printf(format, ...): o32 passes the first four argument words in a0 to a3 and reserves
 * their four home slots at the bottom of the caller's argument area, right below the fifth and
 * later words. Storing a1 to a3 into their slots lays every word after the format out in one
 * ascending run, whose address goes to lp_Print.
 *
 * lp_Print is called from a frame of our own rather than jumped to: as a callee it owns the home
 * slots at its stack pointer and may store its own arguments there, which would overwrite the
 * first argument words if it ran on the caller's frame.
 */
#define FRAME_SIZE 24          /* lp_Print's four home slots, ra, padding to 8 bytes */
#define RA_SLOT 20
#define FIRST_ARGUMENT_WORD 4  /* a1's home slot in the caller's argument area */

	.section .text.phase.console.console_printf, "ax", @progbits
	.set	noreorder
	.globl	console_printf
	.type	console_printf, @function
	.ent	console_printf
console_printf:
	sw	$a1, 4($sp)
	sw	$a2, 8($sp)
	sw	$a3, 12($sp)
	addiu	$sp, $sp, -FRAME_SIZE
	sw	$ra, RA_SLOT($sp)
	jal	lp_Print
	 addiu	$a1, $sp, FRAME_SIZE + FIRST_ARGUMENT_WORD
	lw	$ra, RA_SLOT($sp)
	jr	$ra
	 addiu	$sp, $sp, FRAME_SIZE
	.end	console_printf
	.size	console_printf, . - console_printf

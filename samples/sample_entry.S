/*
 * sample_kernel_entry: the first byte of the sample kernel, entered by a jump with the boot
 * arguments in a0-a3 and sp 16 bytes below the loader's stack top (the o32 argument area of the
 * loader's frame). Calls sample_kernel_main(a0, a1, a2, a3, entry sp) with a0-a3 as received; the
 * fifth argument goes into the new frame's argument area, above its four reserved words.
 */
	.set	noreorder
	.section .text.sample_kernel_entry, "ax", @progbits
	.globl	sample_kernel_entry
	.type	sample_kernel_entry, @function
	.ent	sample_kernel_entry

#define ARGUMENT_AREA 16
#define ENTRY_SP_ARGUMENT ARGUMENT_AREA
#define FRAME_SIZE (ARGUMENT_AREA + 8) /* the fifth argument word, and sp kept 8-byte aligned */

sample_kernel_entry:
	move	$t0, $sp
	addiu	$sp, $sp, -FRAME_SIZE
	jal	sample_kernel_main
	 sw	$t0, ENTRY_SP_ARGUMENT($sp)
	/* sample_kernel_main does not return; should it, stop here all the same. */
1:	b	1b
	 nop
	.end	sample_kernel_entry
	.size	sample_kernel_entry, . - sample_kernel_entry

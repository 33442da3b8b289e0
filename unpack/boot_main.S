/*
 * boot_main: entered by a jump from the entry routine, with the boot arguments in a0-a3 and the
 * stack pointer 16 bytes below the stack top. Keeps the boot arguments and the return-address
 * register in its frame, runs the boot, then restores them and the stack pointer and jumps into
 * the kernel. The o32 callee-saved registers come back from the boot's routines unchanged, so the
 * kernel finds a0-a3, sp, ra and those registers as boot_main was entered.
 */
	.set	noreorder
	.section .text.phase.boot_steps.boot_main, "ax", @progbits
	/* 16-byte aligned and padded, as the assembler lays out .text: the image keeps the size
	   that the boot cost figures in the README were measured with. */
	.align	4
	.globl	boot_main
	.type	boot_main, @function
	.ent	boot_main

/* Frame: the o32 argument area for the routines it calls, the four boot arguments, ra. */
#define ARGUMENT_AREA 16
#define SAVED_A0 (ARGUMENT_AREA + 0)
#define SAVED_A1 (ARGUMENT_AREA + 4)
#define SAVED_A2 (ARGUMENT_AREA + 8)
#define SAVED_A3 (ARGUMENT_AREA + 12)
#define SAVED_RA (ARGUMENT_AREA + 16)
#define FRAME_SIZE (ARGUMENT_AREA + 24)

boot_main:
	addiu	$sp, $sp, -FRAME_SIZE
	sw	$a0, SAVED_A0($sp)
	sw	$a1, SAVED_A1($sp)
	sw	$a2, SAVED_A2($sp)
	sw	$a3, SAVED_A3($sp)
	sw	$ra, SAVED_RA($sp)
	jal	run_boot
	 nop
	lw	$a0, SAVED_A0($sp)
	lw	$a1, SAVED_A1($sp)
	lw	$a2, SAVED_A2($sp)
	lw	$a3, SAVED_A3($sp)
	lw	$ra, SAVED_RA($sp)
	jr	$v0
	 addiu	$sp, $sp, FRAME_SIZE
	.end	boot_main
	.size	boot_main, . - boot_main

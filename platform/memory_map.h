/*
 * The loader memory map and the board addresses: the one place where these numbers live.
 * Plain #defines, so that C++, the assembly routines, the linker script (run through the C
 * preprocessor) and the host tools all read the same values.
 */
#ifndef TAVRINE_PLATFORM_MEMORY_MAP_H
#define TAVRINE_PLATFORM_MEMORY_MAP_H

/* The loader runs here; every routine, string and the payload are reached at this base plus
   their image offset. */
#define TAVRINE_LINK_BASE 0x82000000

/* The boot firmware places the image here, and the kernel is unpacked to and entered at the same
   address. The kernel area runs from here up to the link base. */
#define TAVRINE_KERNEL_LOAD_ADDRESS 0x80001000
#define TAVRINE_KERNEL_AREA_SIZE (TAVRINE_LINK_BASE - TAVRINE_KERNEL_LOAD_ADDRESS)

/* Above the image: the end is aligned to a cache line, then comes a reserve that is copied with
   the image but never used, then the variable area, the stack and the decoder workspace. */
#define TAVRINE_EXTENT_ALIGNMENT 32
#define TAVRINE_RESERVE_SIZE 0x80000
#define TAVRINE_VARIABLE_AREA_SIZE 32
#define TAVRINE_STACK_SIZE 0x2000
/* The o32 argument area that every routine may use in its caller's frame: the stack pointer
   starts this far below the stack top. */
#define TAVRINE_STACK_ARGUMENT_AREA 16

/* Primary cache line size of the supported cores; never read from Config. */
#define TAVRINE_CACHE_LINE_SIZE 32

/* Address windows of MIPS32: kseg0 is cached, kseg1 uncached; both reach physical memory from 0. */
#define TAVRINE_KSEG0_BASE 0x80000000
#define TAVRINE_KSEG1_BASE 0xA0000000
#define TAVRINE_KSEG_SIZE 0x20000000

/* The SoC's 16550-style UART, reached through kseg1; registers are 4 bytes apart. */
#define TAVRINE_UART_BASE 0xBE000C00
/* The UART's block of the SoC's register space: its eight registers at 4-byte spacing need 8 * 4
   bytes, and the SoC gives each peripheral 0x100. */
#define TAVRINE_UART_BLOCK_SIZE 0x100
#define TAVRINE_UART_THR_OFFSET 0x00 /* transmit holding register, 32-bit write */
#define TAVRINE_UART_LSR_OFFSET 0x14 /* line status register, 32-bit read */
#define TAVRINE_UART_LSR_THRE 0x20   /* holding register empty (not used by the loader) */
#define TAVRINE_UART_LSR_TEMT 0x40   /* transmitter empty: holding and shift register */

#endif

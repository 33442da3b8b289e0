// The steps of a boot between the entry routine and the kernel. Each hands its results on
// through the variable area.
#pragma once

#include <stdint.h>

extern "C" {
// Points the payload cursor at the payload stream.
void payload_cursor_setup();
// The next payload byte, zero-extended; checks no bound.
uint32_t payload_read_byte();
// Reads the 13-byte stream header into lc, lp, pb and kernel_size; halts on a bad properties byte.
void read_lzma_header();
// Unpacks the kernel to kernel_addr; returns after "done!", halts on a data error.
void decode_kernel();
// The boot from the banner to the start message; returns the kernel entry address.
uintptr_t run_boot();
// Writes back and invalidates the caches over [start, start + length), line by line.
void cache_line_sync(uintptr_t start, uint32_t length);
}

// Prints the closing line of a failed boot and halts.
[[noreturn]] void halt_boot();

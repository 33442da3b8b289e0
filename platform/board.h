// The board operations that the loader's portable code needs: the UART's two registers, the
// endless halt, and turning a 32-bit argument word back into a string address. On the target they
// are single instructions or volatile accesses, defined inline below; on the host a test double
// (platform/host) records them.
#pragma once

#include <stdint.h>

#include "platform/memory_map.h"

namespace board {

uint32_t uart_read_lsr();
void uart_write_thr(uint32_t word);
[[noreturn]] void halt();
const char* string_at(uint32_t word);

#if defined(__mips__)

inline volatile uint32_t& uart_register(uint32_t offset) {
  return *reinterpret_cast<volatile uint32_t*>(TAVRINE_UART_BASE + offset);
}

inline uint32_t uart_read_lsr() { return uart_register(TAVRINE_UART_LSR_OFFSET); }

inline void uart_write_thr(uint32_t word) { uart_register(TAVRINE_UART_THR_OFFSET) = word; }

// A branch to itself: with interrupts off only a reset ends it.
[[noreturn]] inline void halt() {
  for (;;) asm volatile("1: b 1b\n\t nop" ::: "memory");
}

inline const char* string_at(uint32_t word) { return reinterpret_cast<const char*>(word); }

#endif

}  // namespace board

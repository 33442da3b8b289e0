#include "console/console.h"
#include "platform/board.h"
#include "platform/boot_phase.h"

namespace {

// Bit 6 of the line status register is set only when the holding and shift registers are both
// empty, that is when every earlier character has left the UART.
TAVRINE_BOOT_PHASE(console, wait_for_transmitter_empty)
void wait_for_transmitter_empty() {
  while ((board::uart_read_lsr() & TAVRINE_UART_LSR_TEMT) == 0) {
  }
}

}  // namespace

extern "C" TAVRINE_BOOT_PHASE(console, console_putc)
void console_putc(uint32_t character) {
  wait_for_transmitter_empty();
  board::uart_write_thr(character);
  wait_for_transmitter_empty();
}

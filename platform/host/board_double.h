// The board in host tests: a UART whose line status and transmit holding registers are recorded
// access by access, a halt that throws instead of looping, and a registry that turns 32-bit
// argument words into strings (host pointers do not fit in 32 bits).
//
// The transmitter model: after each write to the holding register the line status register
// reports "busy" (bit 6 clear, bit 5 set: the holding register has already been taken over but
// the shift register is still sending) for a set number of reads, then "empty" (bits 5 and 6
// set). It can also be busy for a set number of reads at the start, as when the boot firmware's
// last characters are still going out. A write while busy is recorded as such.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace board_double {

// Thrown by board::halt(): a test sees the stop instead of hanging.
struct Halted : std::exception {
  const char* what() const noexcept override { return "board halted"; }
};

struct TransmitterTiming {
  unsigned busy_reads_at_start = 0;
  unsigned busy_reads_after_write = 0;
};

enum class UartAccess { lsr_read, thr_write };

struct UartEvent {
  UartAccess access;
  uint32_t word;    // the value read from the line status register, or the word written
  bool while_busy;  // the transmitter was busy at this access
};

// Forgets every access and registered string and starts the transmitter with `timing`.
void reset(TransmitterTiming timing = {});

const std::vector<UartEvent>& uart_events();
// The words written to the holding register, in order.
std::vector<uint32_t> thr_words();
// Bits 0 to 7 of every word written, as the UART sends them.
std::string transmitted();
// Writes to the holding register made while the transmitter was busy.
unsigned busy_writes();

// Keeps a copy of `text` and returns the word under which board::string_at finds it.
uint32_t register_string(const std::string& text);

}  // namespace board_double

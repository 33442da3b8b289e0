// The serial console: console_printf is the loader's one print routine; the routines below it are
// declared for the formatter's own use and for the host tests.
#pragma once

#include <stdint.h>

extern "C" {

// Sends one character to the UART, waiting for the transmitter to be empty before and after it.
// The word goes to the transmit holding register unchanged; the UART sends bits 0 to 7.
void console_putc(uint32_t character);

// Sends `length` bytes from `bytes`, each line feed followed by a carriage return. A lone NUL
// (length 1, byte 0) and a length of 0 or below send nothing. The first word is never read.
void console_write(uint32_t opaque, const char* bytes, int32_t length);

// Builds one number field at the start of `field` and returns its length, max(width, digits and
// sign). Writes exactly that many bytes and no terminator. `pad` fills a right-justified field;
// a left-justified one is filled with spaces behind the number.
int32_t print_number(char* field, uint32_t value, int32_t base, int32_t negative, int32_t width,
                     int32_t left_justify, char pad, int32_t upper_case);

// Writes `format` to the console, taking one 32-bit word from `words` for each conversion that
// takes one. A literal run or field over 256 bytes prints the fatal message and halts.
void lp_Print(const char* format, const uint32_t* words);

#if defined(__mips__)
// The argument words follow the format as o32 lays them out; each is 32 bits wide.
void console_printf(const char* format, ...);
#endif
}

#if !defined(__mips__)
#include <type_traits>

// On the host the arguments are packed into an array of 32-bit words, the layout that lp_Print
// reads on the board. A string argument is a word from board::string_at's registry.
template <typename... Words>
  requires(std::is_integral_v<Words> && ...)
void console_printf(const char* format, Words... words) {
  const uint32_t packed[] = {static_cast<uint32_t>(words)..., 0};
  lp_Print(format, packed);
}
#endif

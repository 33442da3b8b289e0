#include "console/console.h"
#include "platform/board.h"
#include "platform/boot_phase.h"
#include "platform/message_area.h"

namespace {

// Every literal run and every field is at most this long; the field buffer holds exactly one.
constexpr int32_t field_limit = 256;

TAVRINE_MESSAGE const char fatal_message[] = "fatal error in lp_Print!";
// Written with length 1 at the end of every format: the lone NUL that console_write drops.
TAVRINE_MESSAGE const char end_mark[] = "";

TAVRINE_BOOT_PHASE(console, fatal_stop)
[[noreturn]] void fatal_stop() {
  console_write(0, fatal_message, sizeof fatal_message - 1);
  board::halt();
}

TAVRINE_BOOT_PHASE(console, is_digit)
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What a conversion specification holds once its flags and width are read.
struct Specification {
  int32_t left_justify = 0;
  char pad = ' ';
  int32_t width = 0;
};

// Reads the items after a '%' in their fixed order, each at most once: "l", "-", "0", width,
// "." with digits. Leaves `position` on the conversion character.
TAVRINE_BOOT_PHASE(console, parse_specification)
Specification parse_specification(const char*& position) {
  Specification spec;
  if (*position == 'l') ++position;
  if (*position == '-') {
    spec.left_justify = 1;
    ++position;
  }
  if (*position == '0') {
    spec.pad = '0';
    ++position;
  }
  uint32_t width = 0;  // wraps modulo 2^32, then read as signed
  while (is_digit(*position)) width = width * 10 + static_cast<uint32_t>(*position++ - '0');
  spec.width = static_cast<int32_t>(width);
  if (*position == '.') {
    ++position;
    while (is_digit(*position)) ++position;
  }
  return spec;
}

TAVRINE_BOOT_PHASE(console, write_number)
void write_number(char* field, const Specification& spec, uint32_t value, int32_t base,
                  int32_t negative, int32_t upper_case) {
  if (spec.width > field_limit) fatal_stop();
  const int32_t length = print_number(field, value, base, negative, spec.width,
                                      spec.left_justify, spec.pad, upper_case);
  console_write(0, field, length);
}

// Places `text` (n bytes) in a field of `length` bytes, padded with spaces on the side that the
// justification leaves free. The "0" flag has no effect on these fields.
TAVRINE_BOOT_PHASE(console, write_padded)
void write_padded(char* field, const Specification& spec, const char* text, int32_t n,
                  int32_t length) {
  const int32_t spaces = length - n;
  char* out = field;
  if (!spec.left_justify)
    for (int32_t i = 0; i < spaces; ++i) *out++ = ' ';
  for (int32_t i = 0; i < n; ++i) *out++ = text[i];
  if (spec.left_justify)
    for (int32_t i = 0; i < spaces; ++i) *out++ = ' ';
  console_write(0, field, length);
}

TAVRINE_BOOT_PHASE(console, write_character)
void write_character(char* field, const Specification& spec, uint32_t word) {
  // A negative width (only a wrapped one is) is narrower than the character, as for numbers and
  // strings: the character stands alone.
  const int32_t length = spec.width > 0 ? spec.width : 1;
  if (length > field_limit) fatal_stop();
  const char character = static_cast<char>(word);
  write_padded(field, spec, &character, 1, length);
}

TAVRINE_BOOT_PHASE(console, write_string)
void write_string(char* field, const Specification& spec, const char* text) {
  int32_t n = 0;
  while (text[n] != '\0') ++n;
  const int32_t length = spec.width > n ? spec.width : n;
  if (length > field_limit) fatal_stop();
  write_padded(field, spec, text, n, length);
}

}  // namespace

extern "C" TAVRINE_BOOT_PHASE(console, lp_Print)
void lp_Print(const char* format, const uint32_t* words) {
  char field[field_limit];
  const char* position = format;
  for (;;) {
    const char* run = position;
    while (*position != '%' && *position != '\0') ++position;
    if (position - run > field_limit) fatal_stop();
    console_write(0, run, static_cast<int32_t>(position - run));
    if (*position == '\0') {
      console_write(0, end_mark, 1);
      return;
    }

    ++position;
    const Specification spec = parse_specification(position);
    switch (*position) {
      case 'd':
      case 'D': {
        const int32_t value = static_cast<int32_t>(*words++);
        const uint32_t magnitude =
            value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        write_number(field, spec, magnitude, 10, value < 0, 0);
        break;
      }
      case 'u':
      case 'U':
        write_number(field, spec, *words++, 10, 0, 0);
        break;
      case 'o':
      case 'O':
        write_number(field, spec, *words++, 8, 0, 0);
        break;
      case 'b':
        write_number(field, spec, *words++, 2, 0, 0);
        break;
      case 'x':
        write_number(field, spec, *words++, 16, 0, 0);
        break;
      case 'X':
        write_number(field, spec, *words++, 16, 0, 1);
        break;
      case 'c':
        write_character(field, spec, *words++);
        break;
      case 's':
        write_string(field, spec, board::string_at(*words++));
        break;
      case '\0':
        // The format ends inside a conversion specification: go on at the NUL, which ends it.
        continue;
      default:
        console_write(0, position, 1);
        break;
    }
    ++position;
  }
}

#include "console/console.h"
#include "platform/boot_phase.h"

// The field is built in place, least significant digit first, then sign and padding, and turned
// around at the end, so no second buffer is needed.
extern "C" TAVRINE_BOOT_PHASE(console, print_number)
int32_t print_number(char* field, uint32_t value, int32_t base, int32_t negative, int32_t width,
                     int32_t left_justify, char pad, int32_t upper_case) {
  const uint32_t divisor = static_cast<uint32_t>(base);
  const char letter_origin = upper_case ? 'A' - 10 : 'a' - 10;

  int32_t n = 0;
  do {
    const uint32_t digit = value % divisor;
    value /= divisor;
    field[n++] = static_cast<char>(digit < 10 ? '0' + digit : letter_origin + digit);
  } while (value != 0);
  if (negative) field[n++] = '-';

  const int32_t length = width > n ? width : n;
  if (left_justify) pad = ' ';

  if (negative && !left_justify && pad == '0') {
    // Zeros go between the sign and the digits: the '-' moves to the far end before the turn.
    for (int32_t i = n - 1; i < length - 1; ++i) field[i] = '0';
    field[length - 1] = '-';
  } else {
    for (int32_t i = n; i < length; ++i) field[i] = pad;
  }

  // A left-justified field keeps its trailing spaces where they are.
  const int32_t turned = left_justify ? n : length;
  for (int32_t low = 0, high = turned - 1; low < high; ++low, --high) {
    const char held = field[low];
    field[low] = field[high];
    field[high] = held;
  }
  return length;
}

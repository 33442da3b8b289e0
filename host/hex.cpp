/*
 * Both styles share one helper and differ only in their format string.
 */
#include "host/hex.h"

#include <cstdio>

namespace tavrine::host {
namespace {

// The digit count is a minimum width: hex_digits(0x12345, 4) gives "12345", uncut.
std::string formatted(const char* format, uint64_t value, int digits) {
  char text[24];  // 16 digits, the prefix and the NUL
  std::snprintf(text, sizeof text, format, digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::string hex(uint64_t value, int digits) { return formatted("0x%0*llX", value, digits); }

std::string hex_digits(uint64_t value, int digits) { return formatted("%0*llx", value, digits); }

}  // namespace tavrine::host

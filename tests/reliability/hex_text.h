// Numbers in the campaign's messages: "0x" and upper-case hex digits, at least `digits` of them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavrine::reliability {

inline std::string hex(uint64_t value, int digits = 1) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace tavrine::reliability

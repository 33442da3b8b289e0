// Numbers in messages: addresses and sizes in hex as the memory map writes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavrine::image {

// "0x01FFF000" for hex(0x1FFF000, 8); no padding by default.
inline std::string hex(std::uint64_t value, int digits = 1) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace tavrine::image

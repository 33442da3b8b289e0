// How the simulator's messages show numbers: "0x" and eight upper-case hex digits for addresses
// and words, two for bytes and register offsets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavrine::sim {

inline std::string hex32(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, value > 0xFFFFFFFFu ? "0x%llX" : "0x%08llX",
                static_cast<unsigned long long>(value));
  return text;
}

inline std::string hex8(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
  return text;
}

}  // namespace tavrine::sim

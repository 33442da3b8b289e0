// Numbers in messages and reports.
#pragma once

#include <cstdint>
#include <string>

namespace tavrine::host {

// "0x" and upper-case digits, at least `digits` of them: hex(0x1FFF000, 8) is "0x01FFF000",
// hex(0xE1) is "0xE1". Addresses and words take 8 digits, bytes 2.
std::string hex(uint64_t value, int digits = 1);

// Lower-case digits without a prefix, at least `digits` of them, as the loader's console and
// the cross binutils print numbers: hex_digits(0x820873b0, 8) is "820873b0".
std::string hex_digits(uint64_t value, int digits = 1);

}  // namespace tavrine::host

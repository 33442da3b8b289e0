// The two unmapped MIPS32 windows onto physical memory: kseg0 (cached) and kseg1 (uncached) both
// reach physical address 0 upward.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/memory_map.h"

namespace tavrine::sim {

// The physical address behind `address` when [address, address + length) lies within kseg0 or
// within kseg1; nothing otherwise.
constexpr std::optional<uint32_t> kseg_physical(uint32_t address, uint64_t length = 1) {
  for (uint64_t base : {uint64_t{TAVRINE_KSEG0_BASE}, uint64_t{TAVRINE_KSEG1_BASE}}) {
    if (address >= base && address - base + length <= TAVRINE_KSEG_SIZE) {
      return static_cast<uint32_t>(address - base);
    }
  }
  return std::nullopt;
}

// The same physical address seen through the other window, for an address in kseg0 or kseg1.
constexpr std::optional<uint32_t> kseg_alias(uint32_t address) {
  if (auto physical = kseg_physical(address)) {
    return address >= TAVRINE_KSEG1_BASE ? *physical + TAVRINE_KSEG0_BASE : *physical + TAVRINE_KSEG1_BASE;
  }
  return std::nullopt;
}

}  // namespace tavrine::sim

// Recognising the few MIPS32 instruction words that the simulator watches for: the halt, the
// cache maintenance instructions, the CP0 writes, and the loads and stores (to tell which one of
// a block made a watched access).
#pragma once

#include <cstdint>
#include <optional>

namespace tavrine::sim::mips {

// `b .` (beq zero, zero, -1): a branch to itself, the program's halt.
inline constexpr uint32_t halt_word = 0x1000FFFF;

constexpr unsigned opcode(uint32_t word) { return word >> 26; }
constexpr unsigned rs(uint32_t word) { return word >> 21 & 31; }
constexpr unsigned rt(uint32_t word) { return word >> 16 & 31; }
constexpr unsigned rd(uint32_t word) { return word >> 11 & 31; }
constexpr int32_t offset16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }

// cache op, offset(base)
struct CacheInstruction {
  unsigned base;
  uint8_t op;
  int32_t offset;
};
constexpr std::optional<CacheInstruction> decode_cache(uint32_t word) {
  if (opcode(word) != 0x2F) return std::nullopt;
  return CacheInstruction{rs(word), static_cast<uint8_t>(rt(word)), offset16(word)};
}

// sync, of any stype.
constexpr bool is_sync(uint32_t word) { return (word & 0xFFFFF83F) == 0x0000000F; }

// mtc0 rt, rd, sel; di/ei rt, which write Status (register 12, select 0).
struct Cp0WriteInstruction {
  unsigned source;  // the general register written to CP0 (mtc0) or given the old Status (di/ei)
  uint8_t reg;
  uint8_t select;
  std::optional<bool> interrupt_enable;  // di: false, ei: true; empty for mtc0
};
constexpr std::optional<Cp0WriteInstruction> decode_cp0_write(uint32_t word) {
  if ((word & 0xFFE007F8) == 0x40800000) {
    return Cp0WriteInstruction{rt(word), static_cast<uint8_t>(rd(word)), static_cast<uint8_t>(word & 7),
                               std::nullopt};
  }
  if ((word & 0xFFE0FFDF) == 0x41606000) {
    return Cp0WriteInstruction{rt(word), 12, 0, (word & 0x20) != 0};
  }
  return std::nullopt;
}

constexpr bool is_traced(uint32_t word) {
  return decode_cache(word).has_value() || is_sync(word) || decode_cp0_write(word).has_value();
}

// A load or store: offset(base), the bytes it touches and whether it writes. The unaligned
// word forms (lwl, lwr, swl, swr) touch bytes of the aligned word around their address.
struct MemoryAccess {
  unsigned base;
  int32_t offset;
  uint32_t size;
  bool write;
  bool within_aligned_word;
};
constexpr std::optional<MemoryAccess> decode_memory_access(uint32_t word) {
  const unsigned base = rs(word);
  const int32_t offset = offset16(word);
  switch (opcode(word)) {
    case 0x20:
    case 0x24:
      return MemoryAccess{base, offset, 1, false, false};  // lb, lbu
    case 0x21:
    case 0x25:
      return MemoryAccess{base, offset, 2, false, false};  // lh, lhu
    case 0x23:
    case 0x30:
      return MemoryAccess{base, offset, 4, false, false};  // lw, ll
    case 0x22:
    case 0x26:
      return MemoryAccess{base, offset, 4, false, true};  // lwl, lwr
    case 0x28:
      return MemoryAccess{base, offset, 1, true, false};  // sb
    case 0x29:
      return MemoryAccess{base, offset, 2, true, false};  // sh
    case 0x2B:
    case 0x38:
      return MemoryAccess{base, offset, 4, true, false};  // sw, sc
    case 0x2A:
    case 0x2E:
      return MemoryAccess{base, offset, 4, true, true};  // swl, swr
    default:
      return std::nullopt;
  }
}

}  // namespace tavrine::sim::mips

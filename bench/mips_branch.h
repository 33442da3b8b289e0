// Just enough MIPS32 decoding to find loops: where a branch or jump that does not link goes.
#pragma once

#include <cstdint>
#include <optional>

namespace tavrine::bench {

// The target of the branch or jump `word` at `address`; nothing for any other instruction and for
// the linking forms (calls), which do not make loops.
inline std::optional<uint32_t> branch_target(uint32_t word, uint32_t address) {
  const uint32_t opcode = word >> 26;
  const uint32_t rt = (word >> 16) & 0x1F;
  const auto relative = [&] {
    const auto offset = static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)) * 4;
    return address + 4 + static_cast<uint32_t>(offset);
  };
  constexpr uint32_t regimm_opcode = 0x01, jump_opcode = 0x02;
  constexpr uint32_t regimm_link_bit = 0x10;  // bltzal, bgezal and their likely forms
  if (opcode == regimm_opcode && rt <= 0x13 && (rt & 0x0C) == 0) {
    if (rt & regimm_link_bit) return std::nullopt;
    return relative();
  }
  if (opcode == jump_opcode) return ((address + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
  // beq, bne, blez, bgtz and their likely forms.
  if ((opcode >= 0x04 && opcode <= 0x07) || (opcode >= 0x14 && opcode <= 0x17)) return relative();
  return std::nullopt;
}

}  // namespace tavrine::bench

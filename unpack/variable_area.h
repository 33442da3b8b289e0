// The loader's variables and the link-time bounds it works within. The variable area is eight
// words directly above the linked extent; the linker places it and the payload bounds, so the
// code reaches each of them through immediate operands. The entry routine zeroes the area; every
// word is written by a boot step before any step reads it.
#pragma once

#include <stdint.h>

#include "platform/memory_map.h"

struct VariableArea {
  uint32_t payload_remaining;  // payload bytes not yet taken through payload_read_byte
  uintptr_t payload_ptr;       // address of the next payload byte
  uint32_t lc;                 // literal context bits, 0..8
  uint32_t lp;                 // literal position bits, 0..4
  uint32_t pb;                 // position bits, 0..4
  uintptr_t workspace;         // first probability cell of the decoder
  uint32_t kernel_size;        // low half of the header's uncompressed size
  uintptr_t kernel_addr;       // where the kernel is unpacked and entered
};
// lc, lp, pb and workspace, in this order, are the decoder's state record.

#if defined(__mips__)
static_assert(sizeof(VariableArea) == TAVRINE_VARIABLE_AREA_SIZE);
#endif

extern "C" {
// Placed by the linker: the variable area at the extent end, the payload stream's first byte and
// the byte after its last (the image end), and the stack top, where the decoder workspace begins.
extern volatile VariableArea variable_area;
extern const uint8_t payload_start[];
extern const uint8_t payload_end[];
extern uint8_t stack_top[];
}

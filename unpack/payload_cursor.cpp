#include "platform/boot_phase.h"
#include "unpack/boot_steps.h"
#include "unpack/variable_area.h"

TAVRINE_BOOT_PHASE(boot_steps, payload_cursor_setup)
void payload_cursor_setup() {
  variable_area.payload_ptr = reinterpret_cast<uintptr_t>(payload_start);
  variable_area.payload_remaining = static_cast<uint32_t>(payload_end - payload_start);
}

TAVRINE_BOOT_PHASE(boot_steps, payload_read_byte)
uint32_t payload_read_byte() {
  variable_area.payload_remaining = variable_area.payload_remaining - 1;
  const uintptr_t at = variable_area.payload_ptr;
  const uint8_t byte = *reinterpret_cast<const uint8_t*>(at);
  variable_area.payload_ptr = at + 1;
  return byte;
}

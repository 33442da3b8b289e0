#include "console/console.h"
#include "platform/board.h"
#include "platform/boot_phase.h"
#include "unpack/boot_steps.h"
#include "unpack/lzma_in_place.h"
#include "unpack/messages.h"
#include "unpack/variable_area.h"

TAVRINE_BOOT_PHASE(boot_steps, decode_kernel)
void decode_kernel() {
  console_printf(decompressing_message);
  variable_area.workspace = reinterpret_cast<uintptr_t>(stack_top);

  // A kernel larger than the kernel area would be unpacked over the running loader: such a
  // stream is rejected like any other that cannot be decoded.
  const uint32_t size = variable_area.kernel_size;
  const bool fits = size <= TAVRINE_KERNEL_AREA_SIZE;
  if (fits && lzma_decode_in_place(variable_area.lc, variable_area.lp, variable_area.pb,
                                   reinterpret_cast<uint32_t*>(variable_area.workspace),
                                   reinterpret_cast<const uint8_t*>(variable_area.payload_ptr),
                                   variable_area.payload_remaining,
                                   reinterpret_cast<uint8_t*>(TAVRINE_KERNEL_LOAD_ADDRESS), size) == LZMA_IN_PLACE_OK) {
    console_printf(done_message);
    return;
  }
  console_printf(failed_message);
  console_printf(data_error_message);
  halt_boot();
}

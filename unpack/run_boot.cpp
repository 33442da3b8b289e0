#include "console/console.h"
#include "platform/boot_phase.h"
#include "unpack/boot_steps.h"
#include "unpack/messages.h"
#include "unpack/variable_area.h"

TAVRINE_BOOT_PHASE(boot_steps, run_boot)
uintptr_t run_boot() {
  console_printf(banner_line);
  console_printf(attribution_line);
  variable_area.kernel_addr = TAVRINE_KERNEL_LOAD_ADDRESS;
  payload_cursor_setup();
  read_lzma_header();
  decode_kernel();
  const uintptr_t kernel = variable_area.kernel_addr;
  cache_line_sync(kernel, variable_area.kernel_size);
  console_printf(starting_kernel_format, kernel);
  return kernel;
}

#include "console/console.h"
#include "platform/board.h"
#include "platform/boot_phase.h"
#include "unpack/boot_steps.h"
#include "unpack/messages.h"

TAVRINE_BOOT_PHASE(boot_steps, halt_boot)
void halt_boot() {
  console_printf(system_halted_message);
  board::halt();
}

/*
 * Failed boot steps end here, with the message sent before the halt.
 */
#include "console/console.h"
#include "platform/board.h"
#include "unpack/boot_steps.h"
#include "unpack/messages.h"

void halt_boot() {
  console_printf(system_halted_message);
  board::halt();
}

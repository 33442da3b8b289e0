// The sample kernel: reports the state it was entered with, checks its own image and halts.

#include <stdint.h>

#include "console/console.h"
#include "platform/board.h"
#include "platform/message_area.h"
#include "samples/image_check.h"

TAVRINE_MESSAGE static const char entry_state_format[] =
    "sample kernel: a0=%08x a1=%08x a2=%08x a3=%08x sp=%08x\n";
TAVRINE_MESSAGE static const char image_ok_message[] = "sample kernel: image check ok\n";
TAVRINE_MESSAGE static const char image_failed_message[] = "sample kernel: image check FAILED\n";

// Called from sample_kernel_entry (sample_entry.S) with the boot arguments and the stack pointer
// that the kernel was entered with.
extern "C" [[noreturn]] void sample_kernel_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                                uint32_t entry_sp) {
  console_printf(entry_state_format, a0, a1, a2, a3, entry_sp);
  console_printf(image_is_intact() ? image_ok_message : image_failed_message);
  board::halt();
}

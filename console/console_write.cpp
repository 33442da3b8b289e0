#include "console/console.h"
#include "platform/boot_phase.h"

namespace {

constexpr char line_feed = 0x0A;
constexpr uint32_t carriage_return = 0x0D;

}  // namespace

extern "C" TAVRINE_BOOT_PHASE(console, console_write)
void console_write(uint32_t, const char* bytes, int32_t length) {
  // The formatter closes every format with a lone NUL; it never reaches the UART.
  if (length == 1 && bytes[0] == '\0') return;
  for (int32_t index = 0; index < length; ++index) {
    // Signed 8-bit, widened: bytes 0x80 to 0xFF reach the register with bits 8 to 31 set.
    const int8_t byte = static_cast<int8_t>(bytes[index]);
    console_putc(static_cast<uint32_t>(static_cast<int32_t>(byte)));
    if (byte == line_feed) console_putc(carriage_return);
  }
}

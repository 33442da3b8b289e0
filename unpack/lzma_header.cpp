// The .lzma stream header: properties byte, dictionary size (kept, never used: the kernel area is
// the decoder's dictionary), and the 64-bit uncompressed size, of which the low half is the
// kernel size.
#include "console/console.h"
#include "platform/boot_phase.h"
#include "unpack/boot_steps.h"
#include "unpack/messages.h"
#include "unpack/variable_area.h"

namespace {

constexpr int header_buffer_size = 5;      // properties byte and dictionary size
constexpr uint32_t properties_limit = 225;  // (pb * 5 + lp) * 9 + lc, pb at most 4
constexpr uint32_t pb_step = 45;            // 9 * 5
constexpr uint32_t lp_step = 9;

}  // namespace

TAVRINE_BOOT_PHASE(boot_steps, read_lzma_header)
void read_lzma_header() {
  uint8_t header[header_buffer_size];
  for (int i = 0; i < header_buffer_size; ++i) header[i] = static_cast<uint8_t>(payload_read_byte());

  uint32_t size = payload_read_byte();
  size += payload_read_byte() << 8;
  size += payload_read_byte() << 16;
  size += payload_read_byte() << 24;
  variable_area.kernel_size = size;

  for (int i = 0; i < 4; ++i) payload_read_byte();  // the size's high half: not examined

  uint32_t properties = header[0];
  if (properties >= properties_limit) {
    console_printf(bad_properties_message);
    halt_boot();
  }

  // Split by counting, in the order pb, lp, lc.
  uint32_t pb = 0;
  while (properties >= pb_step) {
    properties -= pb_step;
    ++pb;
  }
  variable_area.pb = pb;
  uint32_t lp = 0;
  while (properties >= lp_step) {
    properties -= lp_step;
    ++lp;
  }
  variable_area.lp = lp;
  variable_area.lc = properties;
}

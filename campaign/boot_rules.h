// What a boot of a damaged stream may do, and the judge that holds a simulator report against it.
//
// Whatever the payload stream holds, the loader ends in one of two ways: the kernel entry after
// "done!", or the data-error messages (for a properties byte of 225 or more, its own message) and
// the halt. On the way, once it runs at its link address, it writes only the kernel area's first
// kernel_size bytes, its variable area, its stack and the counted workspace cells, and reads
// nothing of the image beyond the payload end, of the reserve, of the kernel area beyond
// kernel_size, below the kernel area or above the counted cells.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/loader_image.h"
#include "sim/board_config.h"
#include "sim/report.h"

namespace tavrine::reliability {

// Where an image puts its payload and the areas above it, as its link fixed them. Invariant (the
// link's, checked when the image is read): payload_start <= payload_end <= extent_end <
// variable_area_end < stack_top, and the reserve is the TAVRINE_RESERVE_SIZE bytes below extent_end.
struct ImageLayout {
  uint32_t payload_start = 0;
  uint32_t payload_end = 0;        // the image end
  uint32_t extent_end = 0;         // the variable area begins here
  uint32_t variable_area_end = 0;  // the stack's lowest byte
  uint32_t stack_top = 0;          // the decoder workspace begins here

  // The facts read from an image's loader.debug.elf.
  static ImageLayout of(const host::LoaderImage& image);
};

// What the loader takes from the stream header. A stream shorter than the header is read on into
// the zero bytes behind the image (the board's RAM is zero-filled), and so is this.
struct HeaderFacts {
  uint8_t properties = 0;
  uint32_t kernel_size = 0;  // the low half of the uncompressed size

  static HeaderFacts of(std::span<const uint8_t> stream);
  bool properties_accepted() const;
  // The decoder's probability cells for lc and lp; none when the properties byte is refused.
  uint32_t workspace_cells() const;
};

class BootRules {
 public:
  BootRules(ImageLayout layout, HeaderFacts header);

  const ImageLayout& layout() const { return layout_; }
  const HeaderFacts& header() const { return header_; }

  // The board for the boot: enough RAM for the largest workspace, the boot arguments, an
  // instruction budget, and watches over everything the loader must leave alone.
  sim::BoardConfig board() const;
  // Which area an address lies in, for the messages: "the reserve", "below the kernel area", ...
  std::string area_of(uint32_t address) const;

 private:
  ImageLayout layout_;
  HeaderFacts header_;
};

enum class Ending { kernel_entered, data_error_halt, bad_properties_halt, rule_broken };

struct Verdict {
  Ending ending = Ending::rule_broken;
  std::vector<std::string> broken_rules;  // empty unless ending is rule_broken
};

Verdict judge(const sim::Report& report, const BootRules& rules);

// The boot arguments that every campaign boot starts with; the kernel must find them unchanged.
inline constexpr std::array<uint32_t, 4> boot_arguments = {0x00000000, 0xFFFFFFFF, 0x80001000, 0x5EED0A03};

// What the console shows, line ends as the UART sends them (LF then CR): from power-on to the
// kernel entry, and to each of the two halts.
std::string kernel_entry_console();
std::string data_error_console();
std::string bad_properties_console();

}  // namespace tavrine::reliability

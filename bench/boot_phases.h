// Where a boot's instructions are: the address ranges of each phase, found from the symbols with
// which the loader declares its phases (platform/boot_phase.h, boot/startup.S), to be counted by
// the simulator (BoardConfig::profile_ranges).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/loader_image.h"
#include "host/symbols.h"
#include "sim/board_config.h"

namespace tavrine::bench {

enum class Phase {
  copy_loop,     // startup's copy of the extent to the link base
  copy_sync,     // startup's cache line sync over the copy, and its sync
  console,       // console_printf, lp_Print, number fields, console_write, console_putc
  uart_waits,    // within console: the loops in console_putc that poll the line status register
  decoder,       // the LZMA SDK's decoder, and the memcpy that only it calls
  decoder_call,  // lzma_decode_in_place around the SDK: cell fill, start bytes, result
  kernel_sync,   // cache_line_sync over the kernel
};
inline constexpr size_t phase_count = 7;

struct PhaseRange {
  Phase phase;
  sim::AddressRange range;  // run addresses
};

struct PhaseMap {
  std::vector<PhaseRange> ranges;
  uint32_t decoder_code_bytes = 0;  // the decoder's code

  std::vector<sim::AddressRange> profile_ranges() const;
  // Instructions per phase (index: Phase) from the simulator's count for each range.
  std::array<uint64_t, phase_count> totals(const std::vector<uint64_t>& counts) const;
};

// The decoder's functions are named by the SDK (Lzma...) or are the C library routine it calls.
bool is_decoder_function(const std::string& name);

// The phases that a loader image declares, each between its phase_..._begin and phase_..._end
// symbols, and the UART waits: the loops inside console_putc. Throws host::FileError naming the
// image when a symbol is missing or a phase is empty.
PhaseMap loader_phases(const host::LoaderImage& image);

// The baseline program's decoder: its Lzma... functions and memcpy (they run where linked).
PhaseMap baseline_phases(const host::SymbolTable& symbols);

}  // namespace tavrine::bench

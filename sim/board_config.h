// What the simulated board looks like and how a run is watched: the settings that the library's
// caller (or tavrine-sim's command line) chooses before a boot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/memory_map.h"

namespace tavrine::sim {

// A half-open range of guest addresses: begin <= address < end.
struct AddressRange {
  uint32_t begin = 0;
  uint32_t end = 0;

  bool contains(uint32_t address) const { return address >= begin && address < end; }
  bool overlaps(uint32_t address, uint32_t size) const {
    return uint64_t{address} + size > begin && address < end;
  }
};

// The transmitter model of the UART. After a write to the transmit holding register the
// transmitter is busy for `busy_reads_after_write` reads of the line status register: during
// the first half (rounded up) of them the holding register is still full (bits 5 and 6 clear),
// during the rest only the shift register is sending (bit 5 set, bit 6 clear); after that both
// bits are set. At power-on it is busy in the same way for `busy_reads_at_start` reads.
struct UartTiming {
  uint32_t busy_reads_after_write = 4;
  uint32_t busy_reads_at_start = 0;
};

// Memory watches: record reads and writes that touch the ranges (given in kseg0 or kseg1; the
// other window's alias of a range is watched too). With `armed_from`, nothing is recorded until
// the PC first enters that range.
struct WatchSettings {
  std::vector<AddressRange> reads;
  std::vector<AddressRange> writes;
  std::optional<AddressRange> armed_from;

  bool any() const { return !reads.empty() || !writes.empty(); }
};

// What the boot firmware leaves in general register `number` when that is not zero or a0..a3:
// 0xBAD000nn, nn the number; easy to spot in a report, and (above 256 MiB in kseg1) a fault when
// used as an address.
constexpr uint32_t register_fill(unsigned number) { return 0xBAD00000 | number; }

// CP0 Status as the boot firmware leaves it: BEV (exception vectors in the boot ROM) and ERL.
inline constexpr uint32_t default_status = 0x00400004;
// The target board's RAM, and the most that fits below the SoC's register page (which holds
// the UART).
inline constexpr uint32_t default_ram_mib = 256;
inline constexpr uint32_t max_ram_mib = (TAVRINE_UART_BASE - TAVRINE_KSEG1_BASE) >> 20;

struct BoardConfig {
  uint32_t ram_mib = default_ram_mib;
  // Every RAM word holds this before the image is loaded, so that a test sees what was written.
  uint32_t fill_word = 0;
  // a0..a3 at entry.
  std::array<uint32_t, 4> boot_args{};
  uint32_t status = default_status;
  UartTiming uart;
  // Arriving here (other than by the boot firmware's own jump) counts as entering the kernel.
  uint32_t kernel_entry = TAVRINE_KERNEL_LOAD_ADDRESS;
  // Run on into the kernel until its own stop instead of stopping at its entry.
  bool follow = false;
  // Stop once this many instructions have run (the count is kept per translated block).
  std::optional<uint64_t> max_instructions;
  bool count_instructions = false;
  // For each range, count the executed instructions whose address lies in it
  // (Report::profile_counts); the ranges may overlap. Empty: nothing is hooked for it.
  std::vector<AddressRange> profile_ranges;
  // Record cache operations, syncs and CP0 writes.
  bool trace_cache = false;
  WatchSettings watches;
};

}  // namespace tavrine::sim

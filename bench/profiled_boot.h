// One boot in the board simulator with its instructions counted per phase, checked to end at the
// kernel entry with the expected kernel in place.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/boot_phases.h"

namespace tavrine::bench {

struct BootProgram {
  std::string what;               // for messages: "the loader for the MIPS libraries"
  std::filesystem::path file;     // an ELF file, or a flat image when raw_address is set
  std::optional<uint32_t> raw_address;
  PhaseMap phases;
  std::filesystem::path kernel;   // the bytes the kernel area must hold at the kernel entry
};

struct BootCount {
  uint64_t instructions = 0;  // from the boot firmware's jump to the kernel entry
  std::array<uint64_t, phase_count> phases{};
  uint64_t kernel_bytes = 0;
};

// Throws host::Error when the boot does not reach the kernel entry cleanly (no UART protocol
// violation) with the kernel decoded exactly.
BootCount count_boot(const BootProgram& program);

}  // namespace tavrine::bench

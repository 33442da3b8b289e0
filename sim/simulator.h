// The board simulator: a MIPS32r2 little-endian board (Unicorn's 34Kf) with RAM from physical 0,
// the SoC's UART (TAVRINE_UART_BASE) and boot firmware that loads an ELF executable (or a flat
// image) and jumps to it. A run ends at the first of:
//   - the kernel entry: execution arrives at config.kernel_entry other than by the firmware's own
//     jump there (with config.follow the run goes on into the kernel to its own stop);
//   - a halt: the PC on a branch to itself (word 0x1000FFFF);
//   - a fault: a CPU exception or an access to unmapped memory, reported at the faulting
//     instruction (found by replaying the boot, since Unicorn does not report it);
//   - the instruction budget;
//   - an interruption from another thread (interrupt()).
// A run costs little beyond Unicorn's own speed: nothing is hooked per instruction or per block
// unless counting, a budget or watches ask for it; the kernel entry, halts and the traced
// instructions are hooked at their single addresses, found as code is translated.
//
//   tavrine::sim::BoardConfig config;           // board_config.h: RAM, fill, args, Status, UART,
//   config.boot_args = {1, 2, 3, 4};            // kernel entry, follow, budget, count, trace,
//   tavrine::sim::Simulator board(config);      // watches
//   board.load_elf("loader.elf");               // throws sim::Error for a refused file
//   tavrine::sim::Report report = board.run();  // report.h
//   if (report.outcome == tavrine::sim::Outcome::kernel_entered) {
//     auto kernel = board.read_memory(TAVRINE_KERNEL_LOAD_ADDRESS, size);
//   }
//
// Everything the library refuses (a malformed file, a setting out of range, a memory range
// that is not RAM) is a sim::Error whose message names the file or setting and the problem.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/board_config.h"
#include "sim/report.h"
#include "sim/run_interruption.h"
#include "sim/sim_error.h"

namespace tavrine::sim {

class GuestRam;
struct BootImage;

class Simulator {
 public:
  // Checks the settings and fills the board's RAM with config.fill_word.
  explicit Simulator(BoardConfig config);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const BoardConfig& config() const { return config_; }

  // The boot firmware's load: every PT_LOAD segment's file bytes at its (kseg0/kseg1) address;
  // the run starts at e_entry. The whole file is checked before anything is placed.
  void load_elf(const std::filesystem::path& file);
  // A flat image at `load_address` (kseg0 or kseg1), entered at its first byte.
  void load_raw(const std::filesystem::path& file, uint32_t load_address);

  // Runs the loaded program once. `console` receives each UART byte as it is sent, on the
  // thread that runs.
  Report run(std::function<void(uint8_t)> console = {});
  // From another thread (not a signal handler), during or before run(): ends the run at once,
  // with Outcome::interrupted, or a fault's search for the faulting instruction. A request that
  // comes just as the processor starts can be lost: repeat it until run() has returned.
  void interrupt() { interruption_.request(); }

  // Guest memory by kseg0/kseg1 address, before or after the run. Throws sim::Error when the
  // range is not wholly RAM.
  std::vector<uint8_t> read_memory(uint32_t address, uint32_t length) const;
  uint32_t read_word(uint32_t address) const;
  // Throws the same error that read_memory would, without reading.
  void check_ram_range(uint32_t address, uint64_t length) const;

 private:
  BoardConfig config_;
  std::unique_ptr<GuestRam> ram_;
  std::unique_ptr<BootImage> image_;
  bool ran_ = false;
  RunInterruption interruption_;
};

}  // namespace tavrine::sim

// A Unicorn 2 MIPS32r2 little-endian processor (the 34Kf model) with the board's RAM mapped at
// physical 0: the thin layer between the simulator and Unicorn's C API.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>

#include "sim/report.h"

namespace tavrine::sim {

class GuestRam;

class UnicornEngine {
 public:
  explicit UnicornEngine(GuestRam& ram);
  ~UnicornEngine();
  UnicornEngine(const UnicornEngine&) = delete;
  UnicornEngine& operator=(const UnicornEngine&) = delete;

  uc_engine* handle() { return uc_; }

  // A device page: Unicorn calls `read` and `write` with the offset within it.
  void map_device(uint32_t physical, uint32_t size, uc_cb_mmio_read_t read, uc_cb_mmio_write_t write,
                  void* user);

  uint32_t gpr(unsigned number);
  void set_gpr(unsigned number, uint32_t value);
  std::array<uint32_t, 32> gprs();
  uint32_t pc();
  void set_pc(uint32_t value);
  void set_status(uint32_t value);

  // Status, Cause, Count, Compare, WatchLo and WatchHi. Unicorn exposes only Status directly, so
  // this runs a few mfc0 from a scratch page outside RAM and puts back every register it used.
  Cp0State read_cp0();

  uc_hook add_hook(int type, void* callback, void* user, uint64_t begin = 1, uint64_t end = 0);
  void remove_hook(uc_hook hook);

  // Runs from `pc` until a stop request, an error or `timeout_us` (0: none).
  uc_err start(uint32_t pc, uint64_t timeout_us);
  void stop() { uc_emu_stop(uc_); }

 private:
  uc_engine* uc_ = nullptr;
};

}  // namespace tavrine::sim

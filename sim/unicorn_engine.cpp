#include "sim/unicorn_engine.h"

#include <string>

#include "platform/memory_map.h"
#include "sim/guest_ram.h"
#include "sim/sim_error.h"

namespace tavrine::sim {
namespace {

void check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) throw Error(std::string("Unicorn: ") + what + ": " + uc_strerror(error));
}

// The scratch page for reading CP0: the last page below 512 MiB, above any RAM size allowed and
// away from the SoC's registers, mapped only while the reads run.
constexpr uint32_t scratch_physical = TAVRINE_KSEG_SIZE - 0x1000;
constexpr uint32_t scratch_address = TAVRINE_KSEG1_BASE + scratch_physical;

// mfc0 t0..t4 from Cause (13), Count (9), Compare (11), WatchLo (18) and WatchHi (19); then b .
// with its delay slot: the run ends on arriving at the branch.
constexpr uint32_t first_result = 8;  // t0
constexpr std::array<uint32_t, 7> cp0_read_code = {0x40086800, 0x40094800, 0x400A5800, 0x400B9000,
                                                   0x400C9800, 0x1000FFFF, 0x00000000};
constexpr uint32_t cp0_read_end = scratch_address + 5 * 4;
// CU0 and ERL: kernel mode whatever Status held, so that mfc0 is allowed.
constexpr uint32_t reading_status = 0x10000004;
constexpr uint64_t cp0_read_timeout_us = 1000000;

}  // namespace

UnicornEngine::UnicornEngine(GuestRam& ram) {
  check(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc_), "open");
  check(uc_ctl_set_cpu_model(uc_, UC_CPU_MIPS32_34KF), "select the 34Kf");
  // Unicorn maps physical addresses: kseg0 and kseg1 both reach this RAM.
  check(uc_mem_map_ptr(uc_, 0, ram.size(), UC_PROT_ALL, ram.data()), "map RAM");
}

UnicornEngine::~UnicornEngine() { uc_close(uc_); }

void UnicornEngine::map_device(uint32_t physical, uint32_t size, uc_cb_mmio_read_t read,
                               uc_cb_mmio_write_t write, void* user) {
  check(uc_mmio_map(uc_, physical, size, read, user, write, user), "map a device");
}

uint32_t UnicornEngine::gpr(unsigned number) {
  uint32_t value = 0;
  uc_reg_read(uc_, UC_MIPS_REG_0 + static_cast<int>(number), &value);
  return value;
}

void UnicornEngine::set_gpr(unsigned number, uint32_t value) {
  uc_reg_write(uc_, UC_MIPS_REG_0 + static_cast<int>(number), &value);
}

std::array<uint32_t, 32> UnicornEngine::gprs() {
  std::array<uint32_t, 32> values{};
  for (unsigned i = 0; i < values.size(); ++i) values[i] = gpr(i);
  return values;
}

uint32_t UnicornEngine::pc() {
  uint32_t value = 0;
  uc_reg_read(uc_, UC_MIPS_REG_PC, &value);
  return value;
}

void UnicornEngine::set_pc(uint32_t value) { uc_reg_write(uc_, UC_MIPS_REG_PC, &value); }

void UnicornEngine::set_status(uint32_t value) { uc_reg_write(uc_, UC_MIPS_REG_CP0_STATUS, &value); }

Cp0State UnicornEngine::read_cp0() {
  const std::array<uint32_t, 32> saved = gprs();
  const uint32_t saved_pc = pc();
  uint32_t status = 0;
  uc_reg_read(uc_, UC_MIPS_REG_CP0_STATUS, &status);

  check(uc_mem_map(uc_, scratch_physical, 0x1000, UC_PROT_ALL), "map the CP0 scratch page");
  uc_mem_write(uc_, scratch_physical, cp0_read_code.data(), sizeof cp0_read_code);
  set_status(reading_status);
  const uc_err error = uc_emu_start(uc_, scratch_address, cp0_read_end, cp0_read_timeout_us, 0);
  Cp0State cp0{status,
               gpr(first_result),
               gpr(first_result + 1),
               gpr(first_result + 2),
               gpr(first_result + 3),
               gpr(first_result + 4)};
  uc_mem_unmap(uc_, scratch_physical, 0x1000);
  set_status(status);
  for (unsigned i = 1; i < saved.size(); ++i) set_gpr(i, saved[i]);
  set_pc(saved_pc);
  check(error, "read CP0");
  return cp0;
}

uc_hook UnicornEngine::add_hook(int type, void* callback, void* user, uint64_t begin, uint64_t end) {
  uc_hook hook = 0;
  check(uc_hook_add(uc_, &hook, type, callback, user, begin, end), "add a hook");
  return hook;
}

void UnicornEngine::remove_hook(uc_hook hook) { uc_hook_del(uc_, hook); }

uc_err UnicornEngine::start(uint32_t pc, uint64_t timeout_us) {
  // The stop address is one no instruction can have.
  return uc_emu_start(uc_, pc, 0xFFFFFFFF, timeout_us, 0);
}

}  // namespace tavrine::sim

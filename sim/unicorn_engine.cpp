#include "sim/unicorn_engine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "platform/memory_map.h"
#include "sim/guest_ram.h"
#include "sim/sim_error.h"

namespace tavrine::sim {
namespace {

// The scratch page for reading CP0: the last page below 512 MiB, above any RAM size allowed and
// away from the SoC's registers, mapped only while the reads run.
constexpr uint32_t scratch_physical = TAVRINE_KSEG_SIZE - unicorn_page_size;
constexpr uint32_t scratch_size = unicorn_page_size;
constexpr uint32_t scratch_address = TAVRINE_KSEG1_BASE + scratch_physical;

// mfc0 t0..t4 from Cause (13), Count (9), Compare (11), WatchLo (18) and WatchHi (19); then b .
// with its delay slot: the run ends on arriving at the branch.
constexpr uint32_t first_result = 8;  // t0
constexpr std::array<uint32_t, 7> cp0_read_code = {0x40086800, 0x40094800, 0x400A5800, 0x400B9000,
                                                   0x400C9800, 0x1000FFFF, 0x00000000};
constexpr uint32_t cp0_read_end = scratch_address + 5 * 4;
// CU0 and ERL: kernel mode whatever Status held, so that mfc0 is allowed.
constexpr uint32_t reading_status = 0x10000004;
// Five instructions take microseconds; a second means Unicorn is stuck.
constexpr uint64_t cp0_read_timeout_us = 1000000;

// The stop address of a run: one no instruction can have, so only a stop request ends it.
constexpr uint64_t no_stop_address = 0xFFFFFFFF;

void on_memory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
  const auto& call = *static_cast<const MemoryHookCall*>(user);
  call.call(call.target, type == UC_MEM_WRITE ? MemoryOperation::write : MemoryOperation::read,
            static_cast<uint32_t>(address), static_cast<uint32_t>(size));
}

bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
  const auto& call = *static_cast<const MemoryHookCall*>(user);
  const MemoryOperation operation = type == UC_MEM_WRITE_UNMAPPED   ? MemoryOperation::write
                                    : type == UC_MEM_FETCH_UNMAPPED ? MemoryOperation::fetch
                                                                    : MemoryOperation::read;
  call.call(call.target, operation, static_cast<uint32_t>(address), static_cast<uint32_t>(size));
  return false;  // the access fails, and Unicorn ends the run
}

static_assert(std::is_same_v<decltype(&on_memory), uc_cb_hookmem_t>);
static_assert(std::is_same_v<decltype(&on_unmapped), uc_cb_eventmem_t>);

}  // namespace

UnicornEngine::UnicornEngine(GuestRam& ram) {
  check(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc_), "open");
  try {
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_MIPS32_34KF), "select the 34Kf");
    // Unicorn maps physical addresses: kseg0 and kseg1 both reach this RAM.
    check(uc_mem_map_ptr(uc_, 0, ram.size(), UC_PROT_ALL, ram.data()), "map RAM");
  } catch (const Error&) {
    close();
    throw;
  }
}

UnicornEngine::~UnicornEngine() { close(); }

// Closing frees the hooks too. It cannot fail in Unicorn 2; should it, a destructor can only
// say so.
void UnicornEngine::close() {
  if (uc_close(uc_) != UC_ERR_OK) std::fputs("Unicorn: closing the engine failed\n", stderr);
}

void UnicornEngine::check(int error, const char* what) {
  const auto code = static_cast<uc_err>(error);
  if (code == UC_ERR_OK) return;
  std::string message = std::string("Unicorn: ") + what + ": " + uc_strerror(code);
  if (running_ == Running::nothing) throw Error(message);
  if (failure_in_run_) return;  // the run is ending already
  failure_in_run_ = std::move(message);
  stop();
}

void UnicornEngine::map_device_page(uint32_t physical, uint32_t size, DeviceRead read, DeviceWrite write,
                                    void* target) {
  static_assert(std::is_same_v<DeviceRead, uc_cb_mmio_read_t>);
  static_assert(std::is_same_v<DeviceWrite, uc_cb_mmio_write_t>);
  check(uc_mmio_map(uc_, physical, size, read, target, write, target), "map a device");
}

uint32_t UnicornEngine::gpr(unsigned number) {
  uint32_t value = 0;
  check(uc_reg_read(uc_, UC_MIPS_REG_0 + static_cast<int>(number), &value), "read a register");
  return value;
}

void UnicornEngine::set_gpr(unsigned number, uint32_t value) {
  check(uc_reg_write(uc_, UC_MIPS_REG_0 + static_cast<int>(number), &value), "write a register");
}

std::array<uint32_t, 32> UnicornEngine::gprs() {
  std::array<uint32_t, 32> values{};
  for (unsigned i = 0; i < values.size(); ++i) values[i] = gpr(i);
  return values;
}

uint32_t UnicornEngine::pc() {
  uint32_t value = 0;
  check(uc_reg_read(uc_, UC_MIPS_REG_PC, &value), "read the PC");
  return value;
}

void UnicornEngine::set_pc(uint32_t value) {
  check(uc_reg_write(uc_, UC_MIPS_REG_PC, &value), "write the PC");
}

uint32_t UnicornEngine::status() {
  uint32_t value = 0;
  check(uc_reg_read(uc_, UC_MIPS_REG_CP0_STATUS, &value), "read Status");
  return value;
}

void UnicornEngine::set_status(uint32_t value) {
  check(uc_reg_write(uc_, UC_MIPS_REG_CP0_STATUS, &value), "write Status");
}

Cp0State UnicornEngine::read_cp0() {
  const std::array<uint32_t, 32> saved = gprs();
  const uint32_t saved_pc = pc();
  const uint32_t saved_status = status();

  check(uc_mem_map(uc_, scratch_physical, scratch_size, UC_PROT_ALL), "map the CP0 scratch page");
  // Once the page is mapped, a failure still unmaps it and puts the registers back.
  uc_err error = uc_mem_write(uc_, scratch_physical, cp0_read_code.data(), sizeof cp0_read_code);
  if (error == UC_ERR_OK) error = uc_reg_write(uc_, UC_MIPS_REG_CP0_STATUS, &reading_status);
  if (error == UC_ERR_OK) {
    running_ = Running::own_code;
    error = uc_emu_start(uc_, scratch_address, cp0_read_end, cp0_read_timeout_us, 0);
    running_ = Running::nothing;
  }
  const Cp0State cp0{saved_status,          gpr(first_result),     gpr(first_result + 1),
                     gpr(first_result + 2), gpr(first_result + 3), gpr(first_result + 4)};
  const uc_err unmapped = uc_mem_unmap(uc_, scratch_physical, scratch_size);
  set_status(saved_status);
  for (unsigned i = 1; i < saved.size(); ++i) set_gpr(i, saved[i]);
  set_pc(saved_pc);
  if (failure_in_run_) throw Error(*std::exchange(failure_in_run_, std::nullopt));
  check(error, "read CP0");
  check(unmapped, "unmap the CP0 scratch page");
  return cp0;
}

std::optional<std::string> UnicornEngine::run_from(uint32_t pc) {
  running_ = Running::program;
  const uc_err error = uc_emu_start(uc_, pc, no_stop_address, 0, 0);
  running_ = Running::nothing;
  if (failure_in_run_) return std::exchange(failure_in_run_, std::nullopt);
  if (error != UC_ERR_OK) return std::string("Unicorn stopped: ") + uc_strerror(error);
  return std::nullopt;
}

void UnicornEngine::stop() { check(uc_emu_stop(uc_), "stop the run"); }

void UnicornEngine::flush_translations(uint32_t begin, uint64_t end) {
  check(uc_ctl_remove_cache(uc_, uint64_t{begin}, end), "drop translated code");
}

UnicornEngine::BlockExtent UnicornEngine::extent_of(const uc_tb* block) {
  return {static_cast<uint32_t>(block->pc), block->size};
}

HookId UnicornEngine::add_hook(int type, void* callback, void* user, HookRange range) {
  uc_hook hook = 0;
  check(uc_hook_add(uc_, &hook, type, callback, user, range.first, range.last), "add a hook");
  hooks_.push_back(HookId{hook});
  return HookId{hook};
}

HookId UnicornEngine::add_block_hook(CodeCallback callback, void* target, HookRange range) {
  static_assert(std::is_same_v<CodeCallback, uc_cb_hookcode_t>);
  return add_hook(UC_HOOK_BLOCK, reinterpret_cast<void*>(callback), target, range);
}

HookId UnicornEngine::add_code_hook(CodeCallback callback, void* target, HookRange range) {
  return add_hook(UC_HOOK_CODE, reinterpret_cast<void*>(callback), target, range);
}

HookId UnicornEngine::add_exception_hook(ExceptionCallback callback, void* target) {
  static_assert(std::is_same_v<ExceptionCallback, uc_cb_hookintr_t>);
  return add_hook(UC_HOOK_INTR, reinterpret_cast<void*>(callback), target, {});
}

HookId UnicornEngine::add_translation_hook(TranslationCallback callback, void* target) {
  static_assert(std::is_same_v<TranslationCallback, uc_hook_edge_gen_t>);
  return add_hook(UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(callback), target, {});
}

HookId UnicornEngine::add_memory_hook(AccessKind kind, HookRange range, MemoryHookCall call) {
  memory_calls_.push_back(call);
  return add_hook(kind == AccessKind::write ? UC_HOOK_MEM_WRITE : UC_HOOK_MEM_READ,
                  reinterpret_cast<void*>(&on_memory), &memory_calls_.back(), range);
}

HookId UnicornEngine::add_unmapped_hook(MemoryHookCall call) {
  memory_calls_.push_back(call);
  return add_hook(UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&on_unmapped), &memory_calls_.back(), {});
}

void UnicornEngine::remove_hook(HookId hook) {
  check(uc_hook_del(uc_, static_cast<uc_hook>(hook)), "remove a hook");
  std::erase(hooks_, hook);
}

void UnicornEngine::remove_all_hooks() {
  while (!hooks_.empty()) remove_hook(hooks_.back());
}

}  // namespace tavrine::sim

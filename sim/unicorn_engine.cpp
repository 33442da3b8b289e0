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

// The CP0 reader's page, the only memory it maps, and its code: a nop, then mfc0 t0..t4 from
// Cause (13), Count (9), Compare (11), WatchLo (18) and WatchHi (19), then b . with its delay
// slot. A run ends on arriving at the branch.
constexpr uint32_t reader_physical = TAVRINE_KSEG_SIZE - unicorn_page_size;
constexpr uint32_t reader_address = TAVRINE_KSEG1_BASE + reader_physical;
constexpr uint32_t first_result = 8;  // t0
constexpr std::array<uint32_t, 8> cp0_read_code = {0x00000000, 0x40086800, 0x40094800, 0x400A5800,
                                                   0x400B9000, 0x400C9800, 0x1000FFFF, 0x00000000};
constexpr uint32_t cp0_read_start = reader_address + 4;
constexpr uint32_t cp0_read_end = reader_address + 6 * 4;
// CU0 and ERL: kernel mode whatever Status held, so that mfc0 is allowed.
constexpr uint32_t reading_status = 0x10000004;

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

// Both processors are the same model, so that one's context is the other's too.
uc_struct* open_processor() {
  uc_struct* uc = nullptr;
  if (const uc_err error =
          uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc);
      error != UC_ERR_OK) {
    throw Error(std::string("Unicorn: open: ") + uc_strerror(error));
  }
  if (const uc_err error = uc_ctl_set_cpu_model(uc, UC_CPU_MIPS32_34KF); error != UC_ERR_OK) {
    uc_close(uc);
    throw Error(std::string("Unicorn: select the 34Kf: ") + uc_strerror(error));
  }
  return uc;
}

}  // namespace

UnicornEngine::UnicornEngine(GuestRam& ram) : uc_(open_processor()) {
  try {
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
  if (cp0_reader_ && uc_close(cp0_reader_) != UC_ERR_OK) {
    std::fputs("Unicorn: closing the CP0 reader failed\n", stderr);
  }
}

void UnicornEngine::check(int error, const char* what) {
  const auto code = static_cast<uc_err>(error);
  if (code == UC_ERR_OK) return;
  std::string message = std::string("Unicorn: ") + what + ": " + uc_strerror(code);
  if (!running_) throw Error(message);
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

uc_struct* UnicornEngine::cp0_reader() {
  if (cp0_reader_) return cp0_reader_;
  uc_struct* reader = open_processor();
  uc_err error = uc_mem_map(reader, reader_physical, unicorn_page_size, UC_PROT_ALL);
  if (error == UC_ERR_OK)
    error = uc_mem_write(reader, reader_physical, cp0_read_code.data(), sizeof cp0_read_code);
  if (error != UC_ERR_OK) {
    uc_close(reader);
    check(error, "set up the CP0 reader");
  }
  return cp0_reader_ = reader;
}

// A CPU exception in a branch delay slot leaves the branch pending in the context: Unicorn's
// exception hook stands in for the exception entry, which would have cleared it. A processor
// started from that context runs its first instruction as the delay slot and then jumps to the
// branch target. So the reader first runs from its nop, which lets such a branch go where it goes
// (to unmapped memory or on through the reader's page), and only then reads, from a context with
// no branch pending. This processor is never started from its own scratch code, so the program's
// pending branch stays for the program, as a resumed run needs it.
Cp0State UnicornEngine::read_cp0() {
  uc_struct* reader = cp0_reader();
  uc_context* context = nullptr;
  check(uc_context_alloc(uc_, &context), "make room for the processor's context");
  uc_err error = uc_context_save(uc_, context);
  if (error == UC_ERR_OK) error = uc_context_restore(reader, context);
  uc_context_free(context);
  check(error, "copy the processor's context");

  check(uc_reg_write(reader, UC_MIPS_REG_CP0_STATUS, &reading_status), "set the CP0 reader's Status");
  uc_emu_start(reader, reader_address, cp0_read_end, 0, 0);  // ends wherever the branch leads
  check(uc_emu_start(reader, cp0_read_start, cp0_read_end, 0, 0), "read CP0");
  std::array<uint32_t, 5> values{};
  for (unsigned i = 0; i < values.size(); ++i) {
    check(uc_reg_read(reader, UC_MIPS_REG_0 + static_cast<int>(first_result + i), &values[i]), "read CP0");
  }
  return {status(), values[0], values[1], values[2], values[3], values[4]};
}

std::optional<std::string> UnicornEngine::run_from(uint32_t pc) {
  set_running(true);
  const uc_err error = uc_emu_start(uc_, pc, no_stop_address, 0, 0);
  set_running(false);
  if (failure_in_run_) return std::exchange(failure_in_run_, std::nullopt);
  if (error != UC_ERR_OK) return std::string("Unicorn stopped: ") + uc_strerror(error);
  return std::nullopt;
}

void UnicornEngine::set_running(bool running) {
  const std::lock_guard lock(running_mutex_);
  running_ = running;
}

void UnicornEngine::stop() { check(uc_emu_stop(uc_), "stop the run"); }

// Unicorn's own timeout stops a run this way. A failure cannot be told to anyone here; the run
// then ends by its own stops.
void UnicornEngine::stop_from_another_thread() {
  const std::lock_guard lock(running_mutex_);
  if (running_) uc_emu_stop(uc_);
}

void UnicornEngine::flush_translations(uint32_t begin, uint64_t end) {
  check(uc_ctl_remove_cache(uc_, uint64_t{begin}, end), "drop translated code");
}

UnicornEngine::BlockExtent UnicornEngine::extent_of(const uc_tb* block) {
  return {static_cast<uint32_t>(block->pc), block->size};
}

HookId UnicornEngine::add_hook(int type, void* callback, void* user, HookRange range) {
  uc_hook hook = 0;
  check(uc_hook_add(uc_, &hook, type, callback, user, range.first, range.last), "add a hook");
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
}

}  // namespace tavrine::sim

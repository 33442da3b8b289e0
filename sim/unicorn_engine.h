// A Unicorn 2 MIPS32r2 little-endian processor (the 34Kf model) with the board's RAM mapped at
// physical 0: the one part of the simulator that calls Unicorn. The others get typed operations
// from it: registers, runs, translation-cache flushes, a device page, and hooks that call a
// member function of theirs.
//
// Every Unicorn call's result is checked. A failure outside a run throws sim::Error; one inside
// a hook (Unicorn's C frames cannot be unwound) stops the run, which then ends with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/report.h"

// Unicorn's engine and translated-block types, as its callbacks receive them. Only
// unicorn_engine.cpp sees their definitions.
struct uc_struct;
struct uc_tb;

namespace tavrine::sim {

class GuestRam;

// Unicorn maps memory, and translates code, in pages of this size: a mapping is whole pages,
// and no translated block crosses a page boundary.
inline constexpr uint32_t unicorn_page_size = 0x1000;

// A hook in place, for removing it.
enum class HookId : size_t {};

// The addresses a hook covers, `first` to `last` inclusive; first > last (the default) covers
// every address, as Unicorn has it.
struct HookRange {
  uint64_t first = 1;
  uint64_t last = 0;

  static HookRange at(uint32_t address) { return {address, address}; }
};

// What touched unmapped memory.
enum class MemoryOperation { read, write, fetch };

// What a memory hook calls: its callbacks name Unicorn's own types, so they cannot be
// trampolines made here, and go through this one more call.
struct MemoryHookCall {
  void (*call)(void* target, MemoryOperation operation, uint32_t address, uint32_t size);
  void* target;
};

class UnicornEngine {
 public:
  explicit UnicornEngine(GuestRam& ram);
  ~UnicornEngine();
  UnicornEngine(const UnicornEngine&) = delete;
  UnicornEngine& operator=(const UnicornEngine&) = delete;

  uint32_t gpr(unsigned number);
  void set_gpr(unsigned number, uint32_t value);
  std::array<uint32_t, 32> gprs();
  uint32_t pc();
  void set_pc(uint32_t value);
  uint32_t status();
  void set_status(uint32_t value);

  // Status, Cause, Count, Compare, WatchLo and WatchHi. Unicorn exposes only Status directly, so
  // a second processor, the CP0 reader, takes a copy of this one's context and runs a few mfc0
  // from a page that it maps alone: this processor, its memory and its hooks see nothing of it.
  Cp0State read_cp0();

  // Runs from `pc` until a hook asks for a stop (nothing returned) or Unicorn ends the run
  // itself (why, as a message).
  std::optional<std::string> run_from(uint32_t pc);
  // From a hook: ends the run after the current instruction.
  void stop();
  // From another thread (not a signal handler): ends the run in progress, if any, at the end of
  // the current translated block, skipping hooks until then. A stop just as a run starts may be
  // lost.
  void stop_from_another_thread();

  // Unicorn translates code once and runs the translation; a hook added for code translated
  // already takes effect once the translation of [begin, end) has been dropped.
  void flush_translations(uint32_t begin, uint64_t end);

  // A device page at `physical`: Unicorn calls `read(offset, size)` and
  // `write(offset, size, value)` on `target` for each access, with the offset within the page.
  template <auto read, auto write, class Target>
  void map_device(uint32_t physical, uint32_t size, Target& target) {
    map_device_page(physical, size, &device_read_trampoline<read, Target>,
                    &device_write_trampoline<write, Target>, &target);
  }

  // Hooks that call `method` on `target`, which outlives the hook. Unicorn calls a static
  // trampoline, one per method, that calls the method directly: nothing is allocated or looked up
  // per call. Hooks of one kind run in the order they were added.

  // method(address, size) as execution enters each translated block that starts in `range`.
  template <auto method, class Target>
  HookId hook_blocks(Target& target, HookRange range = {}) {
    return add_block_hook(&block_trampoline<method, Target>, &target, range);
  }
  // method(address) before each instruction in `range` runs.
  template <auto method, class Target>
  HookId hook_code(Target& target, HookRange range) {
    return add_code_hook(&code_trampoline<method, Target>, &target, range);
  }
  // method(number) at each CPU exception, with Unicorn's exception number.
  template <auto method, class Target>
  HookId hook_exceptions(Target& target) {
    return add_exception_hook(&exception_trampoline<method, Target>, &target);
  }
  // method(address, size) for each block as Unicorn translates it, before it runs; not for the
  // first block translated after a (re)start.
  template <auto method, class Target>
  HookId hook_translations(Target& target) {
    return add_translation_hook(&translation_trampoline<method, Target>, &target);
  }
  // method(address, size) at each load (read) or store (write) whose address lies in `range`.
  template <auto method, class Target>
  HookId hook_memory(Target& target, AccessKind kind, HookRange range) {
    return add_memory_hook(kind, range, {&memory_thunk<method, Target>, &target});
  }
  // method(operation, address, size) at an access to unmapped memory, which then fails.
  template <auto method, class Target>
  HookId hook_unmapped(Target& target) {
    return add_unmapped_hook({&unmapped_thunk<method, Target>, &target});
  }

  void remove_hook(HookId hook);

 private:
  using CodeCallback = void (*)(uc_struct*, uint64_t address, uint32_t size, void* target);
  using ExceptionCallback = void (*)(uc_struct*, uint32_t number, void* target);
  using TranslationCallback = void (*)(uc_struct*, uc_tb* block, uc_tb* previous, void* target);
  using DeviceRead = uint64_t (*)(uc_struct*, uint64_t offset, unsigned size, void* target);
  using DeviceWrite = void (*)(uc_struct*, uint64_t offset, unsigned size, uint64_t value, void* target);
  struct BlockExtent {
    uint32_t address;
    uint32_t size;
  };

  template <auto method, class Target>
  static void block_trampoline(uc_struct*, uint64_t address, uint32_t size, void* target) {
    (static_cast<Target*>(target)->*method)(static_cast<uint32_t>(address), size);
  }
  template <auto method, class Target>
  static void code_trampoline(uc_struct*, uint64_t address, uint32_t, void* target) {
    (static_cast<Target*>(target)->*method)(static_cast<uint32_t>(address));
  }
  template <auto method, class Target>
  static void exception_trampoline(uc_struct*, uint32_t number, void* target) {
    (static_cast<Target*>(target)->*method)(number);
  }
  template <auto method, class Target>
  static void translation_trampoline(uc_struct*, uc_tb* block, uc_tb*, void* target) {
    const BlockExtent extent = extent_of(block);
    (static_cast<Target*>(target)->*method)(extent.address, extent.size);
  }
  template <auto read, class Target>
  static uint64_t device_read_trampoline(uc_struct*, uint64_t offset, unsigned size, void* target) {
    return (static_cast<Target*>(target)->*read)(static_cast<uint32_t>(offset), size);
  }
  template <auto write, class Target>
  static void device_write_trampoline(uc_struct*, uint64_t offset, unsigned size, uint64_t value,
                                      void* target) {
    (static_cast<Target*>(target)->*write)(static_cast<uint32_t>(offset), size, static_cast<uint32_t>(value));
  }
  template <auto method, class Target>
  static void memory_thunk(void* target, MemoryOperation, uint32_t address, uint32_t size) {
    (static_cast<Target*>(target)->*method)(address, size);
  }
  template <auto method, class Target>
  static void unmapped_thunk(void* target, MemoryOperation operation, uint32_t address, uint32_t size) {
    (static_cast<Target*>(target)->*method)(operation, address, size);
  }

  static BlockExtent extent_of(const uc_tb* block);
  void map_device_page(uint32_t physical, uint32_t size, DeviceRead read, DeviceWrite write, void* target);
  HookId add_block_hook(CodeCallback callback, void* target, HookRange range);
  HookId add_code_hook(CodeCallback callback, void* target, HookRange range);
  HookId add_exception_hook(ExceptionCallback callback, void* target);
  HookId add_translation_hook(TranslationCallback callback, void* target);
  HookId add_memory_hook(AccessKind kind, HookRange range, MemoryHookCall call);
  HookId add_unmapped_hook(MemoryHookCall call);
  HookId add_hook(int type, void* callback, void* user, HookRange range);

  void close();
  // Throws, or inside a run keeps the first failure and stops the run.
  void check(int error, const char* what);
  uc_struct* cp0_reader();
  void set_running(bool running);

  uc_struct* uc_ = nullptr;
  uc_struct* cp0_reader_ = nullptr;          // opened at the first read_cp0()
  std::deque<MemoryHookCall> memory_calls_;  // the memory hooks' user data, at fixed addresses
  // While the program runs, hooks may be called, and a failed call must not throw. Changed on
  // the emulating thread only, with running_mutex_ held, which other threads hold to stop a run.
  bool running_ = false;
  std::mutex running_mutex_;
  std::optional<std::string> failure_in_run_;  // the first failed call of this run; empty between runs
};

}  // namespace tavrine::sim

// Names for the exception numbers that Unicorn's MIPS core passes to an interrupt hook (QEMU's
// EXCP_* numbering, not the Cause ExcCode).
#pragma once

#include <cstdint>

namespace tavrine::sim::mips {

inline const char* exception_name(uint32_t number) {
  // clang-format off
  static const char* const names[] = {
      "reset", "soft reset", "debug single step", "debug interrupt",
      "debug data break on load", "debug data break on store", "NMI", "machine check",
      "interrupt", "deferred watch", "debug instruction break", "instruction watch",
      "address error on load or fetch", "address error on store", "TLB refill on fetch",
      "bus error on fetch", "debug breakpoint", "syscall", "break", "coprocessor unusable",
      "reserved instruction", "integer overflow", "trap", "floating-point exception",
      "data watch", "TLB refill on load (EXL)", "TLB miss on load", "TLB miss on store",
      "bus error on data", "thread", "MDMX", "coprocessor 2", "cache error",
      "DSP disabled", "MSA disabled", "MSA floating-point", "TLB execute inhibit",
      "TLB read inhibit"};
  // clang-format on
  return number < sizeof names / sizeof names[0] ? names[number] : "unknown";
}

}  // namespace tavrine::sim::mips

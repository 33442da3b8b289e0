/*
 * Gives outcomes and fault kinds the strings used in the JSON report, and holds the register table
 * that the report writers index by number and CpuState::reg searches by name.
 */
#include "sim/report.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace tavrine::sim {

const std::array<const char*, 32> register_names = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::kernel_entered:
      return "kernel-entered";
    case Outcome::halted:
      return "halted";
    case Outcome::fault:
      return "fault";
    case Outcome::budget:
      return "budget";
    case Outcome::interrupted:
      return "interrupted";
  }
  // Reached only by a value outside the enumerators; with no default label, a compiler can warn
  // when a new one lacks a case.
  return "?";
}

const char* fault_kind_name(FaultKind kind) {
  switch (kind) {
    case FaultKind::exception:
      return "exception";
    case FaultKind::unmapped_read:
      return "unmapped-read";
    case FaultKind::unmapped_write:
      return "unmapped-write";
    case FaultKind::unmapped_fetch:
      return "unmapped-fetch";
    case FaultKind::emulator:
      return "emulator";
  }
  return "?";
}

uint32_t CpuState::reg(const char* o32_name) const {
  // The table lists register 30 as s8, so its other name needs a test of its own: "fp" and "s8"
  // both give regs[30].
  if (std::strcmp(o32_name, "fp") == 0) return regs[30];
  for (size_t i = 0; i < register_names.size(); ++i) {
    if (std::strcmp(o32_name, register_names[i]) == 0) return regs[i];
  }
  throw std::out_of_range(std::string("no general register named ") + o32_name);
}

}  // namespace tavrine::sim

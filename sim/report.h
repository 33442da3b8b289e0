// What a run found: why it stopped, the processor state, the console, the UART protocol
// violations and, when asked for, instruction count, cache trace, CP0 writes and watch hits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrine::sim {

enum class Outcome {
  kernel_entered,  // execution arrived at the kernel entry (not with --follow)
  halted,          // the PC sits on a branch to itself
  fault,           // a CPU exception or an access to unmapped memory
  budget,          // the instruction budget ran out
  interrupted,     // a request from elsewhere ended the run (Simulator::interrupt)
};

// "kernel-entered", "halted", "fault", "budget", "interrupted".
const char* outcome_name(Outcome outcome);

// The o32 names of the general registers, index = register number ("zero", "at", ... "ra").
extern const std::array<const char*, 32> register_names;

// Unicorn keeps Count and Compare at 0: it models no timer, so they read 0 whatever was written
// (the CP0 write trace shows what the program wrote).
struct Cp0State {
  uint32_t status = 0;
  uint32_t cause = 0;
  uint32_t count = 0;
  uint32_t compare = 0;
  uint32_t watchlo = 0;
  uint32_t watchhi = 0;
};

struct CpuState {
  uint32_t pc = 0;
  std::array<uint32_t, 32> regs{};
  Cp0State cp0;

  uint32_t reg(const char* o32_name) const;  // by name; throws std::out_of_range for others
};

enum class FaultKind { exception, unmapped_read, unmapped_write, unmapped_fetch, emulator };

struct Fault {
  FaultKind kind = FaultKind::emulator;
  std::string description;          // e.g. "CPU exception 18 (break)"
  std::optional<uint32_t> address;  // the address touched, for the unmapped kinds
};

// "exception", "unmapped-read", "unmapped-write", "unmapped-fetch", "emulator".
const char* fault_kind_name(FaultKind kind);

// Consecutive `cache` instructions at one effective address form a line with an operation
// sequence; a run is a series of such lines at ascending addresses 32 bytes apart, all with the
// same sequence. The runs, in order, give every executed cache operation.
struct CacheRun {
  uint32_t first = 0;  // effective address of the first line
  uint32_t last = 0;   // effective address of the last line
  uint64_t lines = 0;
  std::vector<uint8_t> ops;  // the operation field of each cache instruction on one line

  bool operator==(const CacheRun&) const = default;
};

// An executed mtc0 (or di/ei, which write Status): the value is what the instruction wrote.
struct Cp0Write {
  uint32_t pc = 0;
  uint8_t reg = 0;
  uint8_t select = 0;
  uint32_t value = 0;
};

enum class AccessKind { read, write };

struct WatchHit {
  AccessKind kind = AccessKind::read;
  uint32_t address = 0;
  uint32_t size = 0;
  uint32_t pc = 0;  // the load or store, found in the translated block that made the access
};

struct Report {
  Outcome outcome = Outcome::halted;
  CpuState state;  // at the stop: for kernel-entered, the moment before the kernel's first instruction

  bool kernel_entered = false;
  std::optional<CpuState> at_kernel_entry;  // the state at the entry (with follow, too)

  std::optional<Fault> fault;

  std::vector<uint8_t> console;     // bits 0-7 of every THR write, in order
  std::vector<uint32_t> thr_words;  // the whole words written to THR
  std::vector<std::string> uart_violations;

  std::optional<uint64_t> instructions;  // when counted (or a budget was set)
  // For each of the config's profile_ranges, in order: the instructions executed in it.
  std::vector<uint64_t> profile_counts;

  bool cache_traced = false;
  std::vector<CacheRun> cache_runs;
  std::vector<uint64_t> syncs;  // for each sync, the number of cache operations before it
  uint64_t cache_operations = 0;
  std::vector<Cp0Write> cp0_writes;

  bool watched = false;
  uint64_t watch_count = 0;
  std::vector<WatchHit> watch_hits;  // the first max_watch_hits of them
};

inline constexpr size_t max_watch_hits = 32;

}  // namespace tavrine::sim

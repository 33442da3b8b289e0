// The instructions hooked at their own addresses, found in each block as Unicorn translates it:
// every halt (a branch to itself) and, when tracing, every cache operation, sync and CP0 write,
// whose effect goes into the trace. A single-address hook costs nothing anywhere else, where a
// code hook over a range would slow down every instruction in it.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "sim/cache_trace.h"
#include "sim/report.h"

namespace tavrine::sim {

class GuestRam;
class StopRequests;
class UnicornEngine;

// Invariants: hooked_ holds every address found so far, once each; discovered_ those of them
// whose hook is not in yet, and none once a run starts: the block that revealed them stops the
// run before it runs, and the run resumes with them hooked and the block translated again.
class CodeDiscovery {
 public:
  // `kernel_entry_hook`: an address whose own hook decides whether a halt there stops the run.
  CodeDiscovery(UnicornEngine& engine, StopRequests& stops, const GuestRam& ram, bool tracing,
                std::optional<uint32_t> kernel_entry_hook);

  // New blocks get scanned as they are translated.
  void hook();
  // Before each (re)start at `pc`: the block translated first comes with no notice, so the rest
  // of its page is scanned, and everything found is hooked.
  void discover_from(uint32_t pc);

  const CacheTrace& cache_trace() const { return cache_trace_; }
  const std::vector<Cp0Write>& cp0_writes() const { return cp0_writes_; }

 private:
  void on_translated(uint32_t address, uint32_t size);
  // The hook stays when the code at its address is overwritten (the kernel is decoded over the
  // loader's first copy): what counts is the word there now.
  void on_instruction(uint32_t address);
  void scan(uint32_t address, uint32_t size);
  void hook_discovered();
  void record_traced(uint32_t address, uint32_t word);

  UnicornEngine& engine_;
  StopRequests& stops_;
  const GuestRam& ram_;
  const bool tracing_;
  const std::optional<uint32_t> kernel_entry_hook_;
  std::unordered_set<uint32_t> hooked_;
  std::vector<uint32_t> discovered_;
  CacheTrace cache_trace_;
  std::vector<Cp0Write> cp0_writes_;
};

}  // namespace tavrine::sim

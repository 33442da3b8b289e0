#include "sim/fault_replay.h"

#include "sim/board_config.h"
#include "sim/boot_image.h"
#include "sim/guest_ram.h"
#include "sim/machine.h"
#include "sim/stop_requests.h"
#include "sim/unicorn_engine.h"

namespace tavrine::sim {
namespace {

// A replay counts blocks, which the boot may not have done; past this many times the boot's
// time and an allowance it is given up, and the fault keeps the PC Unicorn reported.
constexpr int replay_slowdown = 4;
constexpr auto replay_allowance = std::chrono::seconds(10);

}  // namespace

FaultBlockStepper::FaultBlockStepper(UnicornEngine& engine, const StopRequests& stops)
    : engine_(engine), stops_(stops) {}

void FaultBlockStepper::step(uint32_t block_start, uint32_t block_size) {
  engine_.hook_code<&FaultBlockStepper::on_step>(*this,
                                                 {block_start, uint64_t{block_start} + block_size - 1});
  engine_.flush_translations(block_start, uint64_t{block_start} + block_size);
  stepping_ = true;
}

void FaultBlockStepper::on_step(uint32_t address) {
  if (!stops_.fault()) last_stepped_ = address;
}

// Each replay runs on a fresh board with the image placed again: the boot's RAM holds what the
// boot made of it.
std::optional<uint32_t> locate_fault(const BoardConfig& config, const BootImage& image, uint32_t ram_size,
                                     std::chrono::steady_clock::duration boot_time,
                                     RunInterruption* interruption) {
  const auto deadline = std::chrono::steady_clock::now() + replay_slowdown * boot_time + replay_allowance;
  auto replay = [&](FaultSearch search) {
    GuestRam ram(ram_size, config.fill_word);
    place_image(image, ram);
    Machine machine(config, image, ram, search, {}, interruption);
    return machine.run(deadline);
  };
  const RunEnd found = replay({FaultSearch::Stage::find_block});
  if (found.outcome != Outcome::fault || found.gave_up || found.block_ordinal == 0) return found.fault_pc;
  if (found.fault_pc) return found.fault_pc;
  const RunEnd stepped =
      replay({FaultSearch::Stage::step_block, found.block_ordinal, found.block_start, found.block_size});
  if (stepped.outcome != Outcome::fault || stepped.gave_up) return std::nullopt;
  return stepped.fault_pc;
}

}  // namespace tavrine::sim

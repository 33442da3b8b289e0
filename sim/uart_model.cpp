/*
 * Plays the UART's two registers for a simulated program and records misuse as text instead of
 * ending the run. Time is counted in LSR reads: a THR write starts two countdowns, and each LSR
 * read reports them, then takes one off both. A write or a stop that comes while the longer one
 * still runs is a violation. An access of the wrong size is recorded but still takes effect, while
 * one at a wrong offset is recorded and dropped.
 */
#include "sim/uart_model.h"

#include "host/hex.h"
#include "platform/memory_map.h"

namespace tavrine::sim {
namespace {

std::string register_at(uint32_t offset) {
  switch (offset) {
    case TAVRINE_UART_THR_OFFSET:
      return "UART offset 0x00 (THR)";
    case TAVRINE_UART_LSR_OFFSET:
      return "UART offset 0x14 (LSR)";
    default:
      return "UART offset " + host::hex(offset, 2);
  }
}

}  // namespace

UartModel::UartModel(UartTiming timing) : timing_(timing) { start_busy(timing.busy_reads_at_start); }

void UartModel::start_busy(uint32_t reads) {
  busy_reads_left_ = reads;
  // Rounded up, so the holding register empties no later than the transmitter: with 3 reads, LSR
  // shows nothing twice, then THRE alone, then THRE and TEMT.
  holding_reads_left_ = (reads + 1) / 2;
}

uint32_t UartModel::line_status() {
  uint32_t status = 0;
  if (holding_reads_left_ == 0) status |= TAVRINE_UART_LSR_THRE;
  if (busy_reads_left_ == 0) status |= TAVRINE_UART_LSR_TEMT;
  // Counted down only after the status is built, so a count of 1 still gives one busy answer.
  if (holding_reads_left_ > 0) --holding_reads_left_;
  if (busy_reads_left_ > 0) --busy_reads_left_;
  if (status & TAVRINE_UART_LSR_TEMT) unseen_character_ = false;
  return status;
}

uint32_t UartModel::read(uint32_t offset, unsigned size) {
  if (offset != TAVRINE_UART_LSR_OFFSET) {
    violation(std::to_string(size * 8) + "-bit read of " + register_at(offset) +
              ": only LSR at 0x14 may be read");
    return 0;
  }
  if (size != 4)
    violation(std::to_string(size * 8) + "-bit read of " + register_at(offset) + ": not 32 bits");
  return line_status();
}

void UartModel::write(uint32_t offset, unsigned size, uint32_t value) {
  if (offset != TAVRINE_UART_THR_OFFSET) {
    violation(std::to_string(size * 8) + "-bit write of " + host::hex(value, 8) + " to " +
              register_at(offset) + ": only THR at 0x00 may be written");
    return;
  }
  if (size != 4) {
    violation(std::to_string(size * 8) + "-bit write of " + host::hex(value, 8) + " to " +
              register_at(offset) + ": not 32 bits");
  }
  // The early word is still kept and sent below, and it restarts the countdown.
  if (busy_reads_left_ > 0) {
    violation("THR write of " + host::hex(value, 8) + " while the transmitter was still sending " +
              host::hex(last_word_ & 0xFF, 2) + " (LSR bit 6 not yet seen set)");
  }
  const auto byte = static_cast<uint8_t>(value);
  console_.push_back(byte);
  thr_words_.push_back(value);
  last_word_ = value;
  unseen_character_ = true;
  start_busy(timing_.busy_reads_after_write);
  if (sink_) sink_(byte);
}

void UartModel::check_idle_at(std::string_view stop) {
  if (unseen_character_ && busy_reads_left_ > 0) {
    violation(std::string(stop) + " while the transmitter was still sending " +
              host::hex(last_word_ & 0xFF, 2) + ": no LSR read had seen it leave");
    // Cleared so that a later stop does not report the same character again.
    unseen_character_ = false;
  }
}

void UartModel::violation(std::string text) {
  // The count goes on past the cap: 70 violations give 64 lines and "... and 6 more violations".
  if (violations_.size() < max_listed) violations_.push_back(std::move(text));
  ++violation_count_;
}

std::vector<std::string> UartModel::violations() const {
  std::vector<std::string> listed = violations_;
  if (violation_count_ > listed.size()) {
    listed.push_back("... and " + std::to_string(violation_count_ - listed.size()) + " more violations");
  }
  return listed;
}

}  // namespace tavrine::sim

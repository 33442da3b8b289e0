// The SoC's 16550-style UART as the loader may use it: 32-bit writes of the transmit holding
// register (THR, offset 0x00) and 32-bit reads of the line status register (LSR, offset 0x14),
// with a transmitter that stays busy for a set number of LSR reads after each character. It keeps
// what was sent and records every departure from that protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board_config.h"

namespace tavrine::sim {

class UartModel {
 public:
  explicit UartModel(UartTiming timing);

  // Called with each byte as it is sent (bits 0-7 of a THR write).
  void set_console_sink(std::function<void(uint8_t)> sink) { sink_ = std::move(sink); }

  // An access of `size` bytes at `offset` from the UART's base.
  uint32_t read(uint32_t offset, unsigned size);
  void write(uint32_t offset, unsigned size, uint32_t value);

  // At a stop of the program (`stop` says which, e.g. "kernel entry"): records a violation when
  // a character is still going out that no LSR read has seen leave.
  void check_idle_at(std::string_view stop);

  const std::vector<uint8_t>& console() const { return console_; }
  const std::vector<uint32_t>& thr_words() const { return thr_words_; }
  // The first max_listed violations, then one line saying how many more there were.
  std::vector<std::string> violations() const;

  static constexpr size_t max_listed = 64;

 private:
  uint32_t line_status();
  void start_busy(uint32_t reads);
  void violation(std::string text);

  UartTiming timing_;
  uint32_t busy_reads_left_ = 0;     // LSR reads still showing the transmitter busy
  uint32_t holding_reads_left_ = 0;  // of those, reads still showing the holding register full
  bool unseen_character_ = false;    // a character was written and no LSR read has shown it gone
  uint32_t last_word_ = 0;
  std::function<void(uint8_t)> sink_;
  std::vector<uint8_t> console_;
  std::vector<uint32_t> thr_words_;
  std::vector<std::string> violations_;
  size_t violation_count_ = 0;
};

}  // namespace tavrine::sim

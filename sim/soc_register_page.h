// The SoC's register page, the 4 KiB page that holds the UART (TAVRINE_UART_BASE), as a device
// on the processor's bus: the UART's block of it goes to the UART model; any other register of
// the page is one this board lacks, and touching it is a fault.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/board_config.h"
#include "sim/uart_model.h"

namespace tavrine::sim {

class StopRequests;
class UnicornEngine;

class SocRegisterPage {
 public:
  // Maps the page. `console` receives each UART byte as it is sent.
  SocRegisterPage(UnicornEngine& engine, StopRequests& stops, UartTiming timing,
                  std::function<void(uint8_t)> console);

  UartModel& uart() { return uart_; }
  const UartModel& uart() const { return uart_; }

 private:
  // `offset` within the page.
  uint32_t read(uint32_t offset, unsigned size);
  void write(uint32_t offset, unsigned size, uint32_t value);

  StopRequests& stops_;
  UartModel uart_;
};

}  // namespace tavrine::sim

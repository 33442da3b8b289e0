/*
 * Answers the processor's accesses to one page of SoC registers, sorting them by offset: those in
 * the UART's block go to the UART model, rebased to the block's start, and the rest are recorded
 * as faults. Recording a fault asks for a stop but does not unwind, so the handlers return
 * normally to the engine.
 */
#include "sim/soc_register_page.h"

#include <string>

#include "host/hex.h"
#include "platform/memory_map.h"
#include "sim/stop_requests.h"
#include "sim/unicorn_engine.h"

namespace tavrine::sim {
namespace {

constexpr uint32_t uart_physical = TAVRINE_UART_BASE - TAVRINE_KSEG1_BASE;
// The mask rounds down to a page start, which needs a power-of-two page size. With 4 KiB pages, a
// UART at 0x1234 would give page 0x1000 and offset 0x234.
constexpr uint32_t page_physical = uart_physical & ~(unicorn_page_size - 1);
constexpr uint32_t uart_offset_in_page = uart_physical - page_physical;

// An access within the UART's block that is not to THR or LSR is a UART protocol violation, one
// outside it a fault.
bool in_uart(uint32_t offset) {
  return offset >= uart_offset_in_page && offset < uart_offset_in_page + TAVRINE_UART_BLOCK_SIZE;
}

// The register's kseg1 address, as the program used it.
uint32_t address_of(uint32_t offset) { return TAVRINE_KSEG1_BASE + page_physical + offset; }

}  // namespace

SocRegisterPage::SocRegisterPage(UnicornEngine& engine, StopRequests& stops, UartTiming timing,
                                 std::function<void(uint8_t)> console)
    : stops_(stops), uart_(timing) {
  // The sink is set before the page is mapped, so no byte can be sent without it.
  uart_.set_console_sink(std::move(console));
  engine.map_device<&SocRegisterPage::read, &SocRegisterPage::write>(page_physical, unicorn_page_size, *this);
}

uint32_t SocRegisterPage::read(uint32_t offset, unsigned size) {
  if (in_uart(offset)) return uart_.read(offset - uart_offset_in_page, size);
  const uint32_t where = address_of(offset);
  // The faulting instruction is not known here, hence the nullopt.
  stops_.record_fault(
      {FaultKind::unmapped_read,
       std::to_string(size) + "-byte read from " + host::hex(where, 8) + ", a SoC register this board lacks",
       where},
      std::nullopt);
  return 0;
}

void SocRegisterPage::write(uint32_t offset, unsigned size, uint32_t value) {
  if (in_uart(offset)) {
    uart_.write(offset - uart_offset_in_page, size, value);
    return;
  }
  const uint32_t where = address_of(offset);
  stops_.record_fault(
      {FaultKind::unmapped_write,
       std::to_string(size) + "-byte write to " + host::hex(where, 8) + ", a SoC register this board lacks",
       where},
      std::nullopt);
}

}  // namespace tavrine::sim

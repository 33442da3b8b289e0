/*
 * Reserves one block of host memory as the board's RAM and turns guest addresses into pointers
 * into it. Both the const lookup and the word read go through the same range check, so they agree
 * on what counts as RAM.
 */
#include "sim/guest_ram.h"

#include <sys/mman.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "sim/kseg.h"
#include "sim/sim_error.h"

namespace tavrine::sim {

static_assert(std::endian::native == std::endian::little,
              "guest words are read and written in host byte order");

GuestRam::GuestRam(uint32_t size, uint32_t fill_word) : size_(size) {
  // Anonymous pages arrive zeroed and are only backed when touched: a 256 MiB board filled
  // with 0 costs nothing until the program writes.
  void* pages =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (pages == MAP_FAILED) {
    throw Error("cannot reserve " + std::to_string(size >> 20) +
                " MiB of host memory for the board's RAM: " + std::strerror(errno));
  }
  bytes_ = static_cast<uint8_t*>(pages);
  if (fill_word != 0) {
    auto* words = reinterpret_cast<uint32_t*>(bytes_);
    for (uint32_t i = 0; i < size / 4; ++i) words[i] = fill_word;
  }
}

GuestRam::~GuestRam() { munmap(bytes_, size_); }

uint8_t* GuestRam::at(uint32_t address, uint64_t length) {
  auto physical = kseg_physical(address, length);
  // The sum is 64-bit so it cannot wrap. With 0x1000 bytes of RAM, 4 bytes at physical 0xFFE end
  // at 0x1002 and give nullptr.
  if (!physical || uint64_t{*physical} + length > size_) return nullptr;
  return bytes_ + *physical;
}

const uint8_t* GuestRam::at(uint32_t address, uint64_t length) const {
  return const_cast<GuestRam*>(this)->at(address, length);
}

std::optional<uint32_t> GuestRam::word_at(uint32_t address) const {
  // A misaligned address yields nullopt even inside RAM, just like an address outside it.
  const uint8_t* bytes = (address % 4 == 0) ? at(address, 4) : nullptr;
  if (!bytes) return std::nullopt;
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

}  // namespace tavrine::sim

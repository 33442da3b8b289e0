// The board's RAM from physical address 0: host memory that Unicorn maps directly, so that
// filling, loading and reading it after a run cost no emulator calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavrine::sim {

class GuestRam {
 public:
  // `size` bytes (a multiple of 4 KiB), every word set to `fill_word`.
  GuestRam(uint32_t size, uint32_t fill_word);
  ~GuestRam();
  GuestRam(const GuestRam&) = delete;
  GuestRam& operator=(const GuestRam&) = delete;

  uint8_t* data() { return bytes_; }
  uint32_t size() const { return size_; }

  // The host bytes behind the kseg0/kseg1 range [address, address + length), or nullptr when
  // any byte of it is not RAM.
  uint8_t* at(uint32_t address, uint64_t length);
  const uint8_t* at(uint32_t address, uint64_t length) const;

  // The little-endian word at a kseg0/kseg1 address, when that is RAM.
  std::optional<uint32_t> word_at(uint32_t address) const;

 private:
  uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace tavrine::sim

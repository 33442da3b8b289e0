/*
 * Takes one board through a single boot: the constructor checks the settings and makes the RAM, a
 * load places an image in it, and run() builds a Machine over both and turns its end into a
 * Report. A load must come before run(), and run() works only once. The RAM belongs to the
 * Simulator, not to the Machine, so memory can still be read after the Machine is gone.
 */
#include "sim/simulator.h"

#include <chrono>
#include <cstring>

#include "host/hex.h"
#include "sim/boot_image.h"
#include "sim/fault_replay.h"
#include "sim/guest_ram.h"
#include "sim/machine.h"

namespace tavrine::sim {
namespace {

void check_config(const BoardConfig& config) {
  if (config.ram_mib < 1 || config.ram_mib > max_ram_mib) {
    throw Error("RAM size " + std::to_string(config.ram_mib) + " MiB: must be 1 to " +
                std::to_string(max_ram_mib) + " MiB (RAM ends below the SoC registers at physical " +
                host::hex(uint64_t{max_ram_mib} << 20, 8) + ")");
  }
  for (const auto& [name, ranges] :
       {std::pair{"read watch", &config.watches.reads}, std::pair{"write watch", &config.watches.writes}}) {
    for (const AddressRange& range : *ranges) {
      if (range.begin >= range.end) {
        throw Error(std::string(name) + " " + host::hex(range.begin, 8) + "-" + host::hex(range.end, 8) +
                    ": the range is empty");
      }
    }
  }
  if (const auto& from = config.watches.armed_from; from && from->begin >= from->end) {
    throw Error("watch arming range " + host::hex(from->begin, 8) + "-" + host::hex(from->end, 8) +
                ": the range is empty");
  }
}

}  // namespace

Simulator::Simulator(BoardConfig config) : config_(std::move(config)) {
  // Must precede the shift below, where a size of 4096 MiB would wrap to 0 in 32 bits.
  check_config(config_);
  ram_ = std::make_unique<GuestRam>(config_.ram_mib << 20, config_.fill_word);
}

// Defined here, where GuestRam and BootImage are complete types, as unique_ptr needs to delete
// them.
Simulator::~Simulator() = default;

void Simulator::load_elf(const std::filesystem::path& file) {
  auto image = std::make_unique<BootImage>(read_elf_image(file, ram_->size()));
  place_image(*image, *ram_);
  // Stored only after reading and placing have succeeded, so a refused file leaves `image_` as it
  // was.
  image_ = std::move(image);
}

void Simulator::load_raw(const std::filesystem::path& file, uint32_t load_address) {
  auto image = std::make_unique<BootImage>(read_raw_image(file, load_address, ram_->size()));
  place_image(*image, *ram_);
  image_ = std::move(image);
}

Report Simulator::run(std::function<void(uint8_t)> console) {
  if (!image_) throw Error("nothing to run: load an ELF executable or a raw image first");
  if (ran_) throw Error("the board has run already: make a new Simulator for another boot");
  // Set before the boot starts, so a run that throws also uses up the board.
  ran_ = true;

  const auto started = std::chrono::steady_clock::now();
  Machine boot(config_, *image_, *ram_, {}, std::move(console), &interruption_);
  const RunEnd end = boot.run();
  uint32_t pc = end.pc;
  if (end.outcome == Outcome::fault) {
    if (end.fault_pc) {
      // A known faulting instruction saves the replay. Otherwise locate_fault() searches for it,
      // given the time the first run took, and if it finds none the PC at the stop is reported.
      pc = *end.fault_pc;
    } else if (auto found = locate_fault(config_, *image_, ram_->size(),
                                         std::chrono::steady_clock::now() - started, &interruption_)) {
      pc = *found;
    }
  }
  return boot.report(pc);
}

void Simulator::check_ram_range(uint32_t address, uint64_t length) const {
  if (!ram_->at(address, length)) {
    throw Error("memory " + host::hex(address, 8) + " (" + std::to_string(length) +
                " bytes) is not wholly RAM: " + "give a kseg0 or kseg1 address within the board's " +
                std::to_string(config_.ram_mib) + " MiB");
  }
}

std::vector<uint8_t> Simulator::read_memory(uint32_t address, uint32_t length) const {
  check_ram_range(address, length);
  const uint8_t* bytes = ram_->at(address, length);
  return {bytes, bytes + length};
}

uint32_t Simulator::read_word(uint32_t address) const {
  const std::vector<uint8_t> bytes = read_memory(address, 4);
  uint32_t word;
  // memcpy takes the bytes in the host's order, which matches the board's on a little-endian host.
  std::memcpy(&word, bytes.data(), 4);
  return word;
}

}  // namespace tavrine::sim

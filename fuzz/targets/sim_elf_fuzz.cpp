// The simulated board's firmware load over any file: the simulator takes a file that it can
// place in the board's RAM, and refuses any other with its error, whose message names the file
// first. A loaded file's segments are in RAM as the file holds them.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "fuzz/targets/scratch_file.h"
#include "host/error.h"
#include "sim/simulator.h"

namespace {

// Enough RAM for the loader's own images and most test programs; every run fills it first.
constexpr std::uint32_t board_ram_mib = 16;

const tavrine::fuzz::ScratchFile& scratch_file() {
  static const tavrine::fuzz::ScratchFile file("board.elf");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& path = scratch_file().write(std::span(data, size));
  tavrine::sim::BoardConfig config;
  config.ram_mib = board_ram_mib;
  tavrine::sim::Simulator board(config);
  try {
    board.load_elf(path);
  } catch (const std::exception& refusal) {
    // The simulator's own error, or the host library's file error that it passes on.
    if (!dynamic_cast<const tavrine::sim::Error*>(&refusal) && !dynamic_cast<const tavrine::host::Error*>(&refusal))
      std::abort();
    if (!std::string_view(refusal.what()).starts_with(path.string() + ": ")) std::abort();
  }
  return 0;
}

// tavrine-sim's command line over any arguments (the input's NUL-separated pieces): it is read
// into a board configuration or refused with the simulator's error, never anything else; and a
// configuration it accepts, a board takes or refuses the same way, with the checks of the memory
// dumps that tavrine-sim makes before the boot.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/sim_command_line.h"
#include "sim/simulator.h"

namespace {

// Every board fills its RAM first: boards larger than this are left unbuilt, for speed.
constexpr std::uint32_t largest_board_built_mib = 8;

std::vector<std::string> arguments_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(static_cast<char>(data[i]));
    }
  }
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavrine::sim::SimCommandLine line;
  try {
    line = tavrine::sim::parse_command_line(arguments_of(data, size));
  } catch (const tavrine::sim::Error& refusal) {
    if (std::string(refusal.what()).empty()) std::abort();
    return 0;
  }
  if (line.help || line.version) return 0;
  if (!line.elf && !line.raw) std::abort();  // a run needs a file
  if (line.config.ram_mib > largest_board_built_mib) return 0;
  try {
    tavrine::sim::Simulator board(line.config);
    for (const auto& dump : line.dumps) board.check_ram_range(dump.address, dump.length);
  } catch (const tavrine::sim::Error& refusal) {
    if (std::string(refusal.what()).empty()) std::abort();
  }
  return 0;
}

// The delivered ELF writer and the simulator's ELF reader, as a round trip over any raw image:
// every file that the writer makes, the simulated board's firmware loads, placing the image's
// bytes at the kernel load address; and the host library's reader finds one loadable segment
// there, entered at its first byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

#include "fuzz/targets/scratch_file.h"
#include "host/elf32_file.h"
#include "platform/memory_map.h"
#include "sim/simulator.h"
#include "tools/delivered_elf.h"

namespace {

// A board just large enough for any image the fuzzer makes (its inputs stay far below 1 MiB):
// every run fills the whole RAM first.
constexpr std::uint32_t board_ram_mib = 2;

void require(bool condition) {
  if (!condition) std::abort();
}

const tavrine::fuzz::ScratchFile& scratch_file() {
  static const tavrine::fuzz::ScratchFile file("delivered.elf");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> raw(data, size);
  const std::vector<std::uint8_t> elf = tavrine::image::delivered_elf(raw);
  const std::filesystem::path& path = scratch_file().write(elf);

  const auto file = tavrine::host::Elf32File::read(path);
  require(file.header().e_entry == TAVRINE_KERNEL_LOAD_ADDRESS);
  const auto loadable = file.loadable_segments();
  require(loadable.size() == 1);
  const Elf32_Phdr& segment = file.program_headers()[loadable.front()];
  require(segment.p_vaddr == TAVRINE_KERNEL_LOAD_ADDRESS);
  require(segment.p_memsz == size);
  const auto bytes = file.file_bytes(segment);
  require(std::equal(bytes.begin(), bytes.end(), raw.begin(), raw.end()));

  tavrine::sim::BoardConfig config;
  config.ram_mib = board_ram_mib;
  tavrine::sim::Simulator board(config);
  board.load_elf(path);
  const auto placed = board.read_memory(TAVRINE_KERNEL_LOAD_ADDRESS, static_cast<std::uint32_t>(size));
  require(std::equal(placed.begin(), placed.end(), raw.begin(), raw.end()));
  return 0;
}

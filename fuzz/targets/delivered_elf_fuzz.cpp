// The delivered ELF writer and the simulator's ELF reader, as a round trip over any raw image:
// every file that the writer makes, the simulated board's firmware loads, placing the image's
// bytes at the kernel load address; and the host library's reader finds one loadable segment
// there, entered at its first byte.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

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

// A file of this process's own in the temporary folder, written anew for every input and removed
// when the process exits.
struct ScratchFile {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tavrine-fuzz-delivered-" + std::to_string(::getpid()) + ".elf");
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

const std::filesystem::path& scratch_file() {
  static const ScratchFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> raw(data, size);
  const std::vector<std::uint8_t> elf = tavrine::image::delivered_elf(raw);
  {
    // Written plainly: the atomic writer's sync to disk would cost more than the rest of a run.
    std::ofstream out(scratch_file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(elf.data()), static_cast<std::streamsize>(elf.size()));
    require(out.flush().good());
  }

  const auto file = tavrine::host::Elf32File::read(scratch_file());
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
  board.load_elf(scratch_file());
  const auto placed = board.read_memory(TAVRINE_KERNEL_LOAD_ADDRESS, static_cast<std::uint32_t>(size));
  require(std::equal(placed.begin(), placed.end(), raw.begin(), raw.end()));
  return 0;
}

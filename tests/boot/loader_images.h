// Building loader images for end-to-end tests and booting them in the board simulator: each test
// makes a payload stream, has tavrine-image link a loader for it, and reads what the board shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "sim/simulator.h"
#include "tests/support/kernel_like_bytes.h"

namespace boot_test {

// The files tavrine-image writes, and the link-time addresses read from loader.debug.elf.
struct LoaderImage {
  std::filesystem::path dir;
  std::filesystem::path elf;        // the delivered file
  std::filesystem::path raw;        // loader.bin
  std::filesystem::path debug_elf;  // linked at the link base, with symbols
  std::map<std::string, uint32_t> symbols;

  uint32_t symbol(const std::string& name) const;
  uint32_t payload_start() const { return symbol("payload_start"); }
  uint32_t payload_end() const { return symbol("payload_end"); }
  uint32_t extent_end() const { return symbol("extent_end"); }
  uint32_t variable_area_end() const { return symbol("variable_area_end"); }
  uint32_t stack_top() const { return symbol("stack_top"); }
  uint32_t image_size() const { return payload_end() - TAVRINE_LINK_BASE; }
};

// Links a loader for `stream` (a whole .lzma stream) in a fresh directory under the test's
// temporary directory. Fails the test when the tool refuses.
LoaderImage build_image(std::span<const uint8_t> stream, bool allow_bad_stream = false);
// The image that the normal build makes from the sample kernel.
LoaderImage default_image();
std::vector<uint8_t> sample_kernel();

// A kernel of kernel-like bytes and the image built for it, made once per size and seed and kept
// for the other tests of the run.
struct KernelImage {
  std::vector<uint8_t> kernel;
  LoaderImage image;
};
const KernelImage& shared_kernel_image(size_t size, uint32_t seed);

// A whole .lzma stream of `kernel` with the image tool's default settings (lc 1, lp 2, pb 2).
std::vector<uint8_t> packed(std::span<const uint8_t> kernel, unsigned lc = 1, unsigned lp = 2, unsigned pb = 2);

struct Boot {
  tavrine::sim::Report report;
  std::unique_ptr<tavrine::sim::Simulator> board;

  std::string console() const { return {report.console.begin(), report.console.end()}; }
  std::vector<uint8_t> memory(uint32_t address, uint32_t length) const { return board->read_memory(address, length); }
  uint32_t word(uint32_t address) const { return board->read_word(address); }
};

// Boots the delivered file the way the boot firmware does.
Boot boot_elf(const LoaderImage& image, tavrine::sim::BoardConfig config = {});
// Places the raw image at `load_address` and enters it there.
Boot boot_raw(const LoaderImage& image, uint32_t load_address, tavrine::sim::BoardConfig config = {});

// What the console shows of a good boot up to the kernel entry, LF then CR for every line end.
std::string good_boot_console();
// ... of a boot that stops at a data error, and at a bad properties byte.
std::string data_error_console();
std::string bad_properties_console();

}  // namespace boot_test

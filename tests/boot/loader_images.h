// Building loader images for end-to-end tests and booting them in the board simulator: each test
// makes a payload stream, has tavrine-image link a loader for it, and reads what the board shows.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/loader_image.h"
#include "sim/simulator.h"
#include "tests/support/kernel_like_bytes.h"

namespace tavrine::testing {

// Links a loader for `stream` (a whole .lzma stream) in a fresh folder of this test run's
// scratch folder, which is removed when the run ends. Throws when the tool refuses.
host::LoaderImage build_image(std::span<const uint8_t> stream, bool allow_bad_stream = false);
// The image that the normal build makes from the sample kernel.
host::LoaderImage default_image();
std::vector<uint8_t> sample_kernel();

// A kernel of kernel-like bytes and the image built for it, made once per size and seed and kept
// for the other tests of the run.
struct KernelImage {
  std::vector<uint8_t> kernel;
  host::LoaderImage image;
};
const KernelImage& shared_kernel_image(size_t size, uint32_t seed);

// A whole .lzma stream of `kernel` with the image tool's default settings (lc 1, lp 2, pb 2).
std::vector<uint8_t> packed(std::span<const uint8_t> kernel, unsigned lc = 1, unsigned lp = 2, unsigned pb = 2);

struct Boot {
  sim::Report report;
  std::unique_ptr<sim::Simulator> board;

  std::string console() const { return {report.console.begin(), report.console.end()}; }
  std::vector<uint8_t> memory(uint32_t address, uint32_t length) const { return board->read_memory(address, length); }
  uint32_t word(uint32_t address) const { return board->read_word(address); }
};

// Boots the delivered file the way the boot firmware does.
Boot boot_elf(const host::LoaderImage& image, sim::BoardConfig config = {});
// Places the raw image at `load_address` and enters it there.
Boot boot_raw(const host::LoaderImage& image, uint32_t load_address, sim::BoardConfig config = {});

// What the console shows of a good boot up to the kernel entry, LF then CR for every line end.
std::string good_boot_console();
// ... of a boot that stops at a data error, and at a bad properties byte.
std::string data_error_console();
std::string bad_properties_console();

}  // namespace tavrine::testing

#include "tests/boot/loader_images.h"

#include <filesystem>
#include <map>
#include <utility>

#include "host/input_file.h"
#include "host/lzma_sdk.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {

namespace fs = std::filesystem;

namespace {

// Every image of the run is built in here.
const ScratchDir& run_scratch() {
  static const ScratchDir dir;
  return dir;
}

Boot run(std::unique_ptr<sim::Simulator> board) {
  Boot boot;
  boot.report = board->run();
  boot.board = std::move(board);
  return boot;
}

}  // namespace

host::LoaderImage build_image(std::span<const uint8_t> stream, bool allow_bad_stream) {
  static int serial = 0;
  const fs::path dir = run_scratch() / std::to_string(serial++);
  fs::create_directories(dir);
  const fs::path stream_file = dir / "payload.lzma";
  host::write_file_atomically(stream_file, stream);

  std::vector<std::string> arguments = {"--stream", stream_file.string(), "-o", (dir / "out").string()};
  if (allow_bad_stream) arguments.insert(arguments.begin(), "--allow-bad-stream");
  host::run_checked({.program = TAVRINE_IMAGE_TOOL,
                     .arguments = arguments,
                     .directory = dir,
                     .output = host::ProgramRequest::Output::merged});
  return host::read_loader_image(dir / "out");
}

host::LoaderImage default_image() { return host::read_loader_image(TAVRINE_DEFAULT_IMAGE_DIR); }

std::vector<uint8_t> sample_kernel() { return host::read_file(TAVRINE_SAMPLE_KERNEL); }

const KernelImage& shared_kernel_image(size_t size, uint32_t seed) {
  // Each size and seed is built once per process. Map nodes do not move, so references returned
  // earlier stay valid as images are added.
  static std::map<std::pair<size_t, uint32_t>, KernelImage> built;
  const auto key = std::pair{size, seed};
  auto found = built.find(key);
  if (found == built.end()) {
    auto kernel = kernel_like_bytes(size, seed);
    // The kernel must be packed before the next statement moves it away.
    auto image = build_image(packed(kernel));
    found = built.emplace(key, KernelImage{std::move(kernel), std::move(image)}).first;
  }
  return found->second;
}

std::vector<uint8_t> packed(std::span<const uint8_t> kernel, unsigned lc, unsigned lp, unsigned pb) {
  return host::lzma_encode(kernel, {.lc = lc, .lp = lp, .pb = pb});
}

Boot boot_elf(const host::LoaderImage& image, sim::BoardConfig config) {
  auto board = std::make_unique<sim::Simulator>(config);
  board->load_elf(image.delivered_elf());
  return run(std::move(board));
}

Boot boot_raw(const host::LoaderImage& image, uint32_t load_address, sim::BoardConfig config) {
  auto board = std::make_unique<sim::Simulator>(config);
  board->load_raw(image.raw_image(), load_address);
  return run(std::move(board));
}

namespace {
// The loader's messages hold a bare newline, but the console is expected to show a carriage return
// after each one.
const std::string banner_lines =
    "\n\r\n\rTavrine kernel loader for MIPS based SoC\n\r"
    "Copyright (C) 2026 The Tavrine developers\n\r";
}

std::string good_boot_console() {
  return banner_lines + "Decompressing kernel... done!\n\rStarting kernel at 80001000...\n\r\n\r";
}

std::string data_error_console() {
  return banner_lines + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";
}

// There is no "Decompressing" line here, as the properties are refused before unpacking begins.
std::string bad_properties_console() {
  return banner_lines + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
}

}  // namespace tavrine::testing

/*
 * Builds loader images from compressed streams and boots them in the simulator. A kernel goes
 * through packed() and build_image(), which runs the image tool in a directory of its own, and the
 * resulting image goes to boot_elf() or boot_raw(), which return the report together with the
 * board. A failed build, an unreadable file or an unknown symbol throws, so a test stops there.
 * The console functions give the exact text expected for each outcome.
 */
#include "tests/boot/loader_images.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "tests/support/elf_symbols.h"
#include "tests/support/lzma_symbol_writer.h"
#include "tools/subprocess.h"

namespace boot_test {

namespace fs = std::filesystem;

namespace {

LoaderImage image_in(const fs::path& dir) {
  LoaderImage image{dir, dir / "loader.elf", dir / "loader.bin", dir / "loader.debug.elf", {}};
  // Symbols come from the debug ELF, while boots use loader.elf or loader.bin.
  image.symbols = elf_symbols(image.debug_elf);
  return image;
}

std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

Boot run(std::unique_ptr<tavrine::sim::Simulator> board) {
  Boot boot;
  boot.report = board->run();
  // The board moves only after run() has returned, and it is kept so that the machine's state
  // outlives the run.
  boot.board = std::move(board);
  return boot;
}

}  // namespace

uint32_t LoaderImage::symbol(const std::string& name) const {
  const auto found = symbols.find(name);
  if (found == symbols.end()) throw std::runtime_error("no symbol " + name + " in " + debug_elf.string());
  return found->second;
}

LoaderImage build_image(std::span<const uint8_t> stream, bool allow_bad_stream) {
  static int serial = 0;
  // The process id separates test processes running side by side, and the serial separates images
  // within one. Removing the directory first clears what an earlier process with the same id left.
  const fs::path dir = fs::path(testing::TempDir()) / "tavrine-boot" /
                       (std::to_string(getpid()) + "." + std::to_string(serial++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path stream_file = dir / "payload.lzma";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool opens it.
  std::ofstream(stream_file, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());

  std::vector<std::string> arguments = {"--stream", stream_file.string(), "-o", (dir / "out").string()};
  if (allow_bad_stream) arguments.insert(arguments.begin(), "--allow-bad-stream");
  const auto built = tavrine::image::run_program(TAVRINE_IMAGE_TOOL, arguments, dir);
  if (!built.succeeded) throw std::runtime_error("tavrine-image refused the stream: " + built.output);
  return image_in(dir / "out");
}

LoaderImage default_image() { return image_in(TAVRINE_DEFAULT_IMAGE_DIR); }

std::vector<uint8_t> sample_kernel() { return read_file(TAVRINE_SAMPLE_KERNEL); }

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
  return lzma_compress(kernel, lc, lp, pb, 21, false);
}

Boot boot_elf(const LoaderImage& image, tavrine::sim::BoardConfig config) {
  auto board = std::make_unique<tavrine::sim::Simulator>(config);
  board->load_elf(image.elf);
  return run(std::move(board));
}

Boot boot_raw(const LoaderImage& image, uint32_t load_address, tavrine::sim::BoardConfig config) {
  auto board = std::make_unique<tavrine::sim::Simulator>(config);
  board->load_raw(image.raw, load_address);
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

}  // namespace boot_test

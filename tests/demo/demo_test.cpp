// The demo path: the default image booted with --follow by tavrine-sim, as scripts/demo does; the
// sample kernel reports what it was entered with and whether its image is intact.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/elf_symbols.h"
#include "tools/subprocess.h"

namespace {

namespace fs = std::filesystem;
using tavrine::image::ProgramResult;
using tavrine::image::run_program;

std::string hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The board's console comes first; the simulator's summary follows it.
ProgramResult demo_boot(const fs::path& elf) {
  return run_program(TAVRINE_SIM, {"--follow", "--args", "0x12345678,0,0xffffffff,0x80001000", elf.string()},
                     elf.parent_path());
}

TEST(Demo, SampleKernelReportsItsEntryStateAndAGoodImage) {
  const fs::path image = TAVRINE_DEFAULT_IMAGE_DIR;
  const auto boot = demo_boot(image / "loader.elf");
  EXPECT_TRUE(boot.succeeded) << boot.outcome << "\n" << boot.output;
  const uint32_t sp = elf_symbols(image / "loader.debug.elf").at("stack_top") - 16;
  EXPECT_NE(boot.output.find("Starting kernel at 80001000...\n\r\n\r"
                             "sample kernel: a0=12345678 a1=00000000 a2=ffffffff a3=80001000 sp=" + hex8(sp) + "\n\r"
                             "sample kernel: image check ok\n\r"),
            std::string::npos)
      << boot.output;
}

TEST(Demo, DamagedKernelFailsItsImageCheck) {
  std::ifstream in(TAVRINE_SAMPLE_KERNEL, std::ios::binary);
  std::vector<char> kernel{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(kernel.size(), 4096u);
  kernel[kernel.size() / 2] ^= 0x01;  // in the filler: the program itself still runs
  const fs::path dir = fs::path(testing::TempDir()) / "tavrine-demo-damaged";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "kernel.bin", std::ios::binary).write(kernel.data(), kernel.size());
  const auto built = run_program(TAVRINE_IMAGE_TOOL, {(dir / "kernel.bin").string(), "-o", (dir / "out").string()}, dir);
  ASSERT_TRUE(built.succeeded) << built.output;

  const auto boot = demo_boot(dir / "out" / "loader.elf");
  EXPECT_TRUE(boot.succeeded) << boot.outcome;
  EXPECT_NE(boot.output.find("Decompressing kernel... done!\n\r"), std::string::npos) << "the stream itself is sound";
  EXPECT_NE(boot.output.find("sample kernel: image check FAILED\n\r"), std::string::npos) << boot.output;
}

}  // namespace

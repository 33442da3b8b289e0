// The demo path: the default image booted with --follow by tavrine-sim, as scripts/demo does; the
// sample kernel reports what it was entered with and whether its image is intact.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/hex.h"
#include "host/input_file.h"
#include "host/loader_image.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {
namespace {

namespace fs = std::filesystem;

// The board's console comes first; the simulator's summary follows it.
host::ProgramResult demo_boot(const fs::path& elf) {
  return host::run_program({.program = TAVRINE_SIM,
                            .arguments = {"--follow", "--args", "0x12345678,0,0xffffffff,0x80001000", elf.string()},
                            .directory = elf.parent_path(),
                            .output = host::ProgramRequest::Output::merged});
}

TEST(Demo, SampleKernelReportsItsEntryStateAndAGoodImage) {
  const host::LoaderImage image = host::read_loader_image(TAVRINE_DEFAULT_IMAGE_DIR);
  const auto boot = demo_boot(image.delivered_elf());
  EXPECT_TRUE(boot.succeeded()) << boot.outcome() << "\n" << boot.output;
  const uint32_t sp = image.stack_top() - 16;
  EXPECT_NE(boot.output.find("Starting kernel at 80001000...\n\r\n\r"
                             "sample kernel: a0=12345678 a1=00000000 a2=ffffffff a3=80001000 sp=" +
                             host::hex_digits(sp, 8) + "\n\r"
                             "sample kernel: image check ok\n\r"),
            std::string::npos)
      << boot.output;
}

TEST(Demo, DamagedKernelFailsItsImageCheck) {
  std::vector<uint8_t> kernel = host::read_file(TAVRINE_SAMPLE_KERNEL);
  ASSERT_GT(kernel.size(), 4096u);
  kernel[kernel.size() / 2] ^= 0x01;  // in the filler: the program itself still runs
  const ScratchDir dir;
  host::write_file_atomically(dir / "kernel.bin", kernel);
  const auto built = host::run_program({.program = TAVRINE_IMAGE_TOOL,
                                        .arguments = {(dir / "kernel.bin").string(), "-o", (dir / "out").string()},
                                        .directory = dir.path(),
                                        .output = host::ProgramRequest::Output::merged});
  ASSERT_TRUE(built.succeeded()) << built.output;

  const auto boot = demo_boot(dir / "out" / "loader.elf");
  EXPECT_TRUE(boot.succeeded()) << boot.outcome();
  EXPECT_NE(boot.output.find("Decompressing kernel... done!\n\r"), std::string::npos) << "the stream itself is sound";
  EXPECT_NE(boot.output.find("sample kernel: image check FAILED\n\r"), std::string::npos) << boot.output;
}

}  // namespace
}  // namespace tavrine::testing

// The demo path: the default image booted with --follow by tavrine-sim, as scripts/demo does; the
// sample kernel reports what it was entered with and whether its image is intact.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int exit_code;
  std::string out;  // the board's console
};

CommandResult run(const std::string& command) {
  CommandResult r{-1, {}};
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

uint32_t symbol(const fs::path& debug_elf, const std::string& name) {
  const CommandResult nm = run(std::string(TAVRINE_CROSS_NM) + " " + debug_elf.string());
  const size_t at = nm.out.find(" " + name + "\n");
  if (at == std::string::npos) throw std::runtime_error("no " + name + " in " + debug_elf.string());
  const size_t line = nm.out.rfind('\n', at) + 1;
  return static_cast<uint32_t>(std::stoull(nm.out.substr(line, at - line), nullptr, 16));
}

std::string hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::string sim(const fs::path& elf) {
  return std::string(TAVRINE_SIM) + " --follow --args 0x12345678,0,0xffffffff,0x80001000 " + elf.string();
}

TEST(Demo, SampleKernelReportsItsEntryStateAndAGoodImage) {
  const fs::path image = TAVRINE_DEFAULT_IMAGE_DIR;
  const CommandResult boot = run(sim(image / "loader.elf"));
  EXPECT_EQ(boot.exit_code, 0) << boot.out;
  const uint32_t sp = symbol(image / "loader.debug.elf", "stack_top") - 16;
  EXPECT_NE(boot.out.find("Starting kernel at 80001000...\n\r\n\r"
                          "sample kernel: a0=12345678 a1=00000000 a2=ffffffff a3=80001000 sp=" + hex8(sp) + "\n\r"
                          "sample kernel: image check ok\n\r"),
            std::string::npos)
      << boot.out;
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
  ASSERT_EQ(run(std::string(TAVRINE_IMAGE_TOOL) + " " + (dir / "kernel.bin").string() + " -o " + (dir / "out").string()).exit_code, 0);

  const CommandResult boot = run(sim(dir / "out" / "loader.elf"));
  EXPECT_EQ(boot.exit_code, 0);
  EXPECT_NE(boot.out.find("Decompressing kernel... done!\n\r"), std::string::npos) << "the stream itself is sound";
  EXPECT_NE(boot.out.find("sample kernel: image check FAILED\n\r"), std::string::npos) << boot.out;
}

}  // namespace

// Inputs whose headers or sizes would make the simulator read or copy without bound are refused
// from those headers and sizes, naming the file and the reason, before anything large is read or
// allocated: the host memory a run takes stays bounded by the simulated RAM.
#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host/input_file.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/sim/fixtures.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {
namespace {

using ::testing::HasSubstr;

// A refusal takes what the program itself takes; reading or copying a large file would take that.
constexpr uint64_t refusal_memory_limit = 128 << 20;
constexpr uint64_t eight_gib = uint64_t{8} << 30;

// console_hello.elf's header with the most program header entries a header can count, each of
// them a loadable segment of the whole file: about 129 GiB of copies.
void write_whole_file_segments(const std::filesystem::path& file) {
  std::vector<uint8_t> elf = host::read_file(sim_fixture("console_hello.elf"));
  Elf32_Ehdr header;
  std::memcpy(&header, elf.data(), sizeof header);
  header.e_phnum = 0xFFFF;
  header.e_phoff = static_cast<Elf32_Off>(elf.size());
  const size_t size = elf.size() + header.e_phnum * sizeof(Elf32_Phdr);
  std::memcpy(elf.data(), &header, sizeof header);
  elf.resize(size);
  const Elf32_Phdr whole_file{.p_type = PT_LOAD,
                              .p_offset = 0,
                              .p_vaddr = header.e_entry,
                              .p_filesz = static_cast<Elf32_Word>(size),
                              .p_memsz = static_cast<Elf32_Word>(size)};
  for (size_t i = 0; i < header.e_phnum; ++i) {
    std::memcpy(elf.data() + header.e_phoff + i * sizeof whole_file, &whole_file, sizeof whole_file);
  }
  host::write_file_atomically(file, elf);
}

// A good ELF file's first bytes, and a hole to 8 GiB.
void write_sparse_elf(const std::filesystem::path& file) {
  host::write_file_atomically(file, host::read_file(sim_fixture("console_hello.elf")));
  std::filesystem::resize_file(file, eight_gib);
}

void write_sparse_raw(const std::filesystem::path& file) {
  host::write_file_atomically(file, std::vector<uint8_t>(64, 0));
  std::filesystem::resize_file(file, eight_gib);
}

struct HostileInput {
  const char* name;
  std::function<void(const std::filesystem::path&)> write;
  std::vector<std::string> options;  // before the file
  std::string reason;                // in the message after "FILE: "
};

void PrintTo(const HostileInput& input, std::ostream* out) { *out << input.name; }

class BoundedInput : public ::testing::TestWithParam<HostileInput> {};

TEST_P(BoundedInput, IsRefusedByItsHeadersAndSizeBeforeAnythingLargeIsRead) {
  ScratchDir dir;
  const auto file = dir / "input";
  GetParam().write(file);
  std::vector<std::string> arguments = GetParam().options;
  arguments.push_back(file.string());
  const host::ProgramResult result =
      host::run_program({.program = TAVRINE_SIM_COMMAND, .arguments = arguments});
  EXPECT_EQ(result.outcome(), "exit status 2");
  EXPECT_TRUE(result.errors.starts_with("tavrine-sim: " + file.string() + ": ")) << result.errors;
  EXPECT_THAT(result.errors, HasSubstr(GetParam().reason));
  EXPECT_EQ(result.output, "");
  EXPECT_LT(result.peak_memory, refusal_memory_limit);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BoundedInput,
    ::testing::Values(
        HostileInput{"ElfOfManySegmentsEachTheWholeFile",
                     write_whole_file_segments,
                     {},
                     "file bytes together, more than the board's RAM\n"},
        HostileInput{
            "SparseElfFile",
            write_sparse_elf,
            {},
            "is 8589934592 bytes long, more than the 268435456 an executable for this board can be\n"},
        HostileInput{
            "SparseRawFile",
            write_sparse_raw,
            {"--load-address", "0x80001000", "--raw"},
            "the image at 0x80001000 (0x200000000 bytes) is not within kseg0 or kseg1, where the boot "
            "firmware loads\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrine::testing

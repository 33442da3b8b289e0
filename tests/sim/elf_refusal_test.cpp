// The boot firmware model refuses every malformed input before anything runs, with a message
// that names the file and the problem. The malformed files are made here from a good one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "host/input_file.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "platform/memory_map.h"
#include "tests/sim/fixtures.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {
namespace {

using sim::BoardConfig;
using sim::Error;
using sim::Simulator;
using ::testing::HasSubstr;

using Bytes = std::vector<uint8_t>;

// Damages a good ELF file, writes it to a scratch directory and checks that load_elf throws an
// Error naming the file and the problem. The put and get helpers edit header fields by offset, low
// byte first whatever the host's byte order; they do not check bounds, so the bytes must exist. A
// second table does the same for load_raw, whose files are plain filler. The unreadable file goes
// through the real command instead, as a child process can run under another user.
void put16(Bytes& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}
void put32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t get32(const Bytes& bytes, size_t offset) {
  // The top byte is widened before the shift, because as an int it could reach the sign bit when
  // moved by 24. The bytes 00 10 00 80 give 0x80001000.
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | uint32_t{bytes[offset + 3]} << 24;
}

// Offsets in the ELF header and in the (only) program header.
constexpr size_t type_offset = 0x10, machine_offset = 0x12, entry_offset = 0x18, phoff_offset = 0x1C,
                 phnum_offset = 0x2C;
// These count from the start of the program header, so program_header() has to be added to get a
// place in the file.
constexpr size_t p_type_offset = 0, p_vaddr_offset = 8, p_filesz_offset = 16, p_memsz_offset = 20;

size_t program_header(const Bytes& elf) { return get32(elf, phoff_offset); }

struct Malformation {
  const char* name;
  std::function<void(Bytes&)> damage;
  const char* problem;  // part of the message
};

// The rest of each file stays good, so that the named problem is the one found. 0x8FFFFFF0 + 0x60
// passes the end of RAM at 0x90000000, while 0x9FFFFFF0 + 0x60 passes 0xA0000000, where kseg0
// gives way to kseg1. The entry 0x9F000000 is in kseg0, but its physical address, 496 MiB, is
// beyond the 256 MiB of RAM. TruncatedSegment keeps the headers and 16 of the segment's 96 bytes.
const Malformation malformations[] = {
    {"Empty", [](Bytes& elf) { elf.clear(); }, "the file is empty"},
    {"NotElf", [](Bytes& elf) { elf[1] = 'X'; }, "not an ELF file"},
    {"TruncatedHeader", [](Bytes& elf) { elf.resize(40); },
     "truncated: the ELF header needs 52 bytes, the file has 40"},
    {"Class64", [](Bytes& elf) { elf[4] = 2; }, "not a 32-bit ELF file (class 2)"},
    {"BigEndian", [](Bytes& elf) { elf[5] = 2; }, "not little-endian"},
    {"MachineX86", [](Bytes& elf) { put16(elf, machine_offset, 3); }, "not a MIPS file (ELF machine 3)"},
    {"Relocatable", [](Bytes& elf) { put16(elf, type_offset, 1); }, "not an executable (ELF type 1)"},
    {"NoProgramHeaders", [](Bytes& elf) { put16(elf, phnum_offset, 0); }, "no program headers"},
    {"ProgramHeadersOutside",
     [](Bytes& elf) { put32(elf, phoff_offset, static_cast<uint32_t>(elf.size() - 16)); },
     "the program header table"},
    {"NoLoadableSegment", [](Bytes& elf) { put32(elf, program_header(elf) + p_type_offset, 4); },
     "no loadable segment"},
    {"SegmentPastRam", [](Bytes& elf) { put32(elf, program_header(elf) + p_vaddr_offset, 0x8FFFFFF0); },
     "segment 0 at 0x8FFFFFF0 (0x00000060 bytes) lies outside RAM (256 MiB from physical 0)"},
    {"SegmentOutsideKseg", [](Bytes& elf) { put32(elf, program_header(elf) + p_vaddr_offset, 0x00001000); },
     "is not within kseg0 or kseg1"},
    {"SegmentAcrossWindows", [](Bytes& elf) { put32(elf, program_header(elf) + p_vaddr_offset, 0x9FFFFFF0); },
     "is not within kseg0 or kseg1"},
    {"AbsurdSize",
     [](Bytes& elf) {
       // Both sizes are raised, since a larger file size alone would be the mismatch that
       // FileBytesBeyondMemoryBytes tests.
       put32(elf, program_header(elf) + p_filesz_offset, 0xFFFFFF00);
       put32(elf, program_header(elf) + p_memsz_offset, 0xFFFFFF00);
     },
     "absurd size of 0xFFFFFF00 bytes"},
    {"FileBytesBeyondMemoryBytes", [](Bytes& elf) { put32(elf, program_header(elf) + p_memsz_offset, 4); },
     "more file bytes (0x00000060) than memory bytes (0x00000004)"},
    {"TruncatedSegment", [](Bytes& elf) { elf.resize(0x1010); }, "truncated: segment 0 needs file bytes"},
    {"EntryOutsideRam", [](Bytes& elf) { put32(elf, entry_offset, 0x9F000000); },
     "the entry point at 0x9F000000"},
    {"EntryUnaligned", [](Bytes& elf) { put32(elf, entry_offset, TAVRINE_KERNEL_LOAD_ADDRESS + 2); },
     "not word-aligned"},
};

void PrintTo(const Malformation& malformation, std::ostream* out) { *out << malformation.name; }

class ElfRefusal : public ::testing::TestWithParam<Malformation> {};

TEST_P(ElfRefusal, NamesTheFileAndTheProblemAndLoadsNothing) {
  ScratchDir dir;
  Bytes elf = host::read_file(sim_fixture("console_hello.elf"));
  // Some cases rest on a segment of 0x60 bytes, such as the one that cuts the memory size to 4, so
  // a changed fixture stops here with a clear reason.
  ASSERT_EQ(get32(elf, program_header(elf) + p_filesz_offset), 0x60u)
      << "the fixture changed: adjust the cases";
  GetParam().damage(elf);
  const auto file = dir / "damaged.elf";
  host::write_file_atomically(file, elf);

  BoardConfig config;
  // A known value in RAM lets the check after the refusal see whether anything was written at the
  // program's address.
  config.fill_word = 0x5EED5EED;
  Simulator board(config);
  try {
    board.load_elf(file);
    FAIL() << "accepted";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr(file.string() + ": "));
    EXPECT_THAT(error.what(), HasSubstr(GetParam().problem));
  }
  EXPECT_EQ(board.read_word(TAVRINE_KERNEL_LOAD_ADDRESS), config.fill_word) << "a refused file placed bytes";
  // A refusal leaves the board without a program, and running it is then an Error too, not a run
  // of whatever RAM holds.
  EXPECT_THROW(board.run(), Error);
}

INSTANTIATE_TEST_SUITE_P(Malformed, ElfRefusal, ::testing::ValuesIn(malformations),
                         [](const auto& info) { return std::string(info.param.name); });

std::string refusal_of(const std::filesystem::path& file) {
  Simulator board({});
  try {
    board.load_elf(file);
  } catch (const Error& error) {
    return error.what();
  }
  // No expected message equals this word, so a file that loads by mistake fails the comparison.
  return "accepted";
}

TEST(ElfRefusal, PathsThatAreNoFile) {
  ScratchDir dir;
  EXPECT_EQ(refusal_of(dir.path()), dir.path().string() + ": is a directory, not a file");
  EXPECT_EQ(refusal_of(dir / "missing.elf"),
            (dir / "missing.elf").string() + ": cannot open: No such file or directory");
}

// A file the user may not read. Root reads anything, so as root tavrine-sim runs as nobody.
TEST(ElfRefusal, UnreadableFile) {
  ScratchDir dir;
  const auto file = dir / "locked.elf";
  host::write_file_atomically(file, host::read_file(sim_fixture("console_hello.elf")));
  namespace fs = std::filesystem;
  // Others may pass through the directory, so nobody gets as far as the file and is refused by the
  // file's own mode. The owner keeps full rights, which removing the directory needs.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(file, fs::perms::none);

  host::ProgramRequest request{.program = TAVRINE_SIM_COMMAND, .arguments = {file.string()}};
  constexpr host::ProgramRequest::User nobody{65534, 65534};
  // Any other user runs the command as itself: the file has no permission bits at all, so even its
  // owner is refused.
  if (::geteuid() == 0) request.run_as = nobody;
  const host::ProgramResult result = host::run_program(request);
  EXPECT_EQ(result.outcome(), "exit status 2") << result.errors;
  EXPECT_EQ(result.errors, "tavrine-sim: " + file.string() + ": cannot open: Permission denied\n");
  EXPECT_EQ(result.output, "");
}

struct RawMalformation {
  const char* name;
  size_t size;
  uint32_t load_address;
  const char* problem;
};

void PrintTo(const RawMalformation& malformation, std::ostream* out) { *out << malformation.name; }

class RawRefusal : public ::testing::TestWithParam<RawMalformation> {};

TEST_P(RawRefusal, NamesTheFileAndTheProblem) {
  ScratchDir dir;
  const auto file = dir / "image.bin";
  // A raw image has no header to check, so the filler's value does not matter: size and load
  // address decide.
  host::write_file_atomically(file, Bytes(GetParam().size, 0xAB));
  BoardConfig config;
  config.ram_mib = 16;
  Simulator board(config);
  try {
    board.load_raw(file, GetParam().load_address);
    FAIL() << "accepted";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr(file.string() + ": "));
    EXPECT_THAT(error.what(), HasSubstr(GetParam().problem));
  }
}

// With 16 MiB, RAM ends at 0x81000000 in kseg0, so 32 bytes from 0x80FFFFF0 run 16 bytes over. As
// a physical address 0x00400000 would be inside RAM; it is refused because it lies in neither
// window.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RawRefusal,
    ::testing::Values(RawMalformation{"Empty", 0, TAVRINE_KERNEL_LOAD_ADDRESS, "the file is empty"},
                      RawMalformation{"Unaligned", 16, TAVRINE_KERNEL_LOAD_ADDRESS + 2, "not word-aligned"},
                      RawMalformation{"PastRam", 32, 0x80FFFFF0, "lies outside RAM (16 MiB"},
                      RawMalformation{"NotKseg", 16, 0x00400000, "not within kseg0 or kseg1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrine::testing

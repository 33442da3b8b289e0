// Inputs that cannot be what the command line says, refused by what they are before anything is
// packed or written: in packing mode an ELF file (with where it runs and what to do instead), a
// compressed file or an .lzma stream; with --stream an ELF file, a compressed file or a raw
// kernel. And the streams made by hand that must still build with --stream.
#include <gtest/gtest.h>

#include <functional>

#include "host/cross_tools.h"
#include "host/input_file.h"
#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/image/test_support.h"
#include "tools/delivered_elf.h"
#include "tools/image_builder.h"
#include "tools/image_error.h"

namespace tavrine::image {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ScratchDir;

struct Refusal {
  std::string name;
  bool is_stream;
  std::string file_name;
  std::function<Bytes(const ScratchDir&)> contents;
  // The message after "FILE: ", where FILE stands for the file's path.
  std::string reason;
};

// Shown in test listings by its name rather than its bytes.
void PrintTo(const Refusal& value, std::ostream* out) { *out << value.name; }

Bytes with_magic(std::string_view magic) {
  Bytes bytes(magic.begin(), magic.end());
  const Bytes rest = testing::random_bytes(500);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

auto fixed(Bytes bytes) {
  return [bytes](const ScratchDir&) { return bytes; };
}

Bytes code() { return testing::kernel_like_bytes(3000); }

Bytes elf(std::uint32_t load_address, std::uint32_t entry) {
  return testing::elf_executable({.load_address = load_address, .entry = entry}, code());
}

Bytes sdk_stream() { return host::lzma_encode(code(), {}); }

// As xz --format=lzma writes a stream: the size unknown.
Bytes stream_of_unknown_size() {
  Bytes stream = sdk_stream();
  std::fill(stream.begin() + 5, stream.begin() + 13, 0xFF);
  return stream;
}

Bytes lzma_alone_stream(const ScratchDir& dir) {
  host::write_file_atomically(dir / "plain", code());
  host::run_checked({.program = TAVRINE_TEST_LZMA_ALONE,
                     .arguments = {"e", "plain", "plain.lzma"},
                     .directory = dir.path(),
                     .output = host::ProgramRequest::Output::merged});
  return host::read_file(dir / "plain.lzma");
}

// lui gp, 0x8000; addiu gp, gp, 0x1234; lui sp, 0x8100; addiu sp, sp, -16; ...
Bytes instructions() {
  Bytes bytes = {0x00, 0x80, 0x1C, 0x3C, 0x34, 0x12, 0x9C, 0x27,
                 0x00, 0x81, 0x1D, 0x3C, 0xF0, 0xFF, 0xBD, 0x27};
  const Bytes rest = code();
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// As the Malta kernel starts: zeros, then code.
Bytes zeros_then_code() {
  Bytes bytes(4096, 0);
  const Bytes rest = code();
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

const std::string objcopy = fs::path(host::cross_objcopy).filename().string();

const std::string linked_elsewhere =
    ": this kernel is not linked to run from 0x80001000, where the loader unpacks and enters it, "
    "and cannot be booted by this loader";

const Refusal refusals[] = {
    {"elf_at_the_load_address", false, "vmlinux", fixed(elf(0x80001000, 0x80001000)),
     "is an ELF file (loaded at 0x80001000, entered at 0x80001000), not a raw kernel image; give "
     "tavrine-image the raw kernel made with: " +
         objcopy + " -O binary FILE FILE.bin"},
    {"delivered_loader_file", false, "loader.elf", fixed(delivered_elf(code())),
     "is an ELF file (loaded at 0x80001000, entered at 0x80001000), not a raw kernel image; give "
     "tavrine-image the raw kernel made with: " +
         objcopy + " -O binary FILE FILE_STEM.bin"},
    {"elf_of_a_name_with_a_space", false, "my kernel.elf", fixed(elf(0x80001000, 0x80001000)),
     "is an ELF file (loaded at 0x80001000, entered at 0x80001000), not a raw kernel image; give "
     "tavrine-image the raw kernel made with: " +
         objcopy + " -O binary 'FILE' 'FILE_STEM.bin'"},
    {"self_decompressing_vmlinuz", false, "vmlinuz", fixed(elf(0x810F0000, 0x810F0000)),
     "is an ELF file (loaded at 0x810F0000, entered at 0x810F0000), not a raw kernel image" +
         linked_elsewhere},
    {"elf_entered_past_its_start", false, "vmlinux", fixed(elf(0x80001000, 0x80001400)),
     "is an ELF file (loaded at 0x80001000, entered at 0x80001400), not a raw kernel image" +
         linked_elsewhere},
    {"elf_of_another_machine", false, "vmlinux",
     fixed(testing::elf_executable(
         {.load_address = 0x80001000, .entry = 0x80001000, .machine = EM_386}, code())),
     "is an ELF file, not a raw kernel image, nor a MIPS kernel that this loader could boot: not a "
     "MIPS file (ELF machine 3)"},
    {"elf_without_a_loadable_segment", false, "vmlinux",
     fixed(testing::elf_executable(
         {.load_address = 0x80001000, .entry = 0x80001000, .loadable = false}, code())),
     "is an ELF file with no loadable segment, not a raw kernel image"},
    {"gzip", false, "kernel.gz", fixed(with_magic("\x1F\x8B\x08")),
     "is a gzip file, not a raw kernel image: unpack it (gunzip) and give tavrine-image the kernel "
     "it holds"},
    {"xz", false, "kernel.xz",
     fixed(with_magic(std::string_view("\xFD"
                                       "7zXZ\0",
                                       6))),
     "is an xz file, not a raw kernel image: unpack it (unxz) and give tavrine-image the kernel it "
     "holds"},
    {"bzip2", false, "kernel.bz2", fixed(with_magic("BZh9")),
     "is a bzip2 file, not a raw kernel image: unpack it (bunzip2) and give tavrine-image the "
     "kernel it holds"},
    {"zstd", false, "kernel.zst", fixed(with_magic("\x28\xB5\x2F\xFD")),
     "is a zstd file, not a raw kernel image: unpack it (unzstd) and give tavrine-image the kernel "
     "it holds"},
    {"sdk_stream", false, "kernel.lzma", fixed(sdk_stream()),
     "is an .lzma stream, not a raw kernel image: use --stream FILE"},
    {"lzma_alone_stream", false, "kernel.lzma", lzma_alone_stream,
     "is an .lzma stream, not a raw kernel image: use --stream FILE"},
    {"stream_of_unknown_size", false, "kernel.lzma", fixed(stream_of_unknown_size()),
     "is an .lzma stream, not a raw kernel image: use --stream FILE"},

    {"stream_that_is_an_elf_file", true, "vmlinux", fixed(elf(0x80001000, 0x80001000)),
     "is an ELF file (loaded at 0x80001000, entered at 0x80001000), not an .lzma stream; give "
     "tavrine-image, without --stream, the raw kernel made with: " +
         objcopy + " -O binary FILE FILE.bin"},
    {"stream_that_is_a_vmlinuz", true, "vmlinuz", fixed(elf(0x810F0000, 0x810F0000)),
     "is an ELF file (loaded at 0x810F0000, entered at 0x810F0000), not an .lzma stream" +
         linked_elsewhere},
    {"stream_that_is_gzip", true, "kernel.gz", fixed(with_magic("\x1F\x8B\x08")),
     "is a gzip file, not an .lzma stream: unpack it (gunzip) and give tavrine-image the raw "
     "kernel it holds, without --stream"},
    {"stream_that_is_xz", true, "kernel.xz",
     fixed(with_magic(std::string_view("\xFD"
                                       "7zXZ\0",
                                       6))),
     "is an xz file, not an .lzma stream: unpack it (unxz) and give tavrine-image the raw kernel "
     "it holds, without --stream"},
    {"stream_that_is_bzip2", true, "kernel.bz2", fixed(with_magic("BZh1")),
     "is a bzip2 file, not an .lzma stream: unpack it (bunzip2) and give tavrine-image the raw "
     "kernel it holds, without --stream"},
    {"stream_that_is_zstd", true, "kernel.zst", fixed(with_magic("\x28\xB5\x2F\xFD")),
     "is a zstd file, not an .lzma stream: unpack it (unzstd) and give tavrine-image the raw "
     "kernel it holds, without --stream"},
    {"stream_that_is_raw_code", true, "vmlinux.bin", fixed(instructions()),
     "header gives a kernel size of 17310743507595926546 bytes (0xF03C1D8100279C12), more than the "
     "kernel area's 0x01FFF000 bytes; the file looks like a raw kernel rather than an .lzma stream "
     "(its dictionary size 0x343C1C80 is not one an encoder writes, its kernel size "
     "0xF03C1D8100279C12 does not fit the kernel area and its data does not start with the 0 byte "
     "that encoders write): give it without --stream to pack it"},
    {"stream_that_is_a_kernel_starting_with_zeros", true, "vmlinux.bin", fixed(zeros_then_code()),
     "the file looks like a raw kernel rather than an .lzma stream (its dictionary size 0x00000000 "
     "is not one an encoder writes and its kernel size 0x0 is no kernel): give it without --stream "
     "to pack it"},
};

std::string with_file(std::string text, const fs::path& file) {
  const auto replace_all = [&](const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  fs::path stem = file;
  stem.replace_extension();
  replace_all("FILE_STEM", stem.string());
  replace_all("FILE", file.string());
  return text;
}

class InputRefusalTest : public ::testing::TestWithParam<Refusal> {
 protected:
  ScratchDir scratch;
};

INSTANTIATE_TEST_SUITE_P(Inputs, InputRefusalTest, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return info.param.name; });

// Refused before packing, which (with this kit) would fail at the link.
TEST_P(InputRefusalTest, IsRefusedByWhatItIs) {
  const Refusal& refusal = GetParam();
  Options options;
  options.input = scratch / refusal.file_name;
  options.input_is_stream = refusal.is_stream;
  options.output_dir = scratch / "out";
  host::write_file_atomically(options.input, refusal.contents(scratch));
  try {
    build_image(options, testing::broken_toolchain(scratch / "kit"), {});
    FAIL() << "built";
  } catch (const ImageError& error) {
    EXPECT_EQ(error.what(),
              options.input.string() + ": " + with_file(refusal.reason, options.input));
  }
  EXPECT_FALSE(fs::exists(scratch / "out"));
}

// Streams made by hand that each lack one mark of an encoder's stream, as the boot tests build
// them, get past the input checks to the link (which this kit fails); so do raw kernels.
TEST(InputKinds, WhatCanBeWhatTheCommandLineSaysGetsToTheLink) {
  ScratchDir scratch;
  auto header = [](std::uint32_t dictionary, std::uint64_t size, const Bytes& data) {
    return host::lzma_stream(
        {.properties = 0x6D, .dictionary_size = dictionary, .uncompressed_size = size}, data);
  };
  const Bytes stream = sdk_stream();
  const Bytes data(stream.begin() + host::lzma_header_size, stream.end());
  Bytes first_byte_not_zero = data;
  first_byte_not_zero[0] = 0x77;
  const struct {
    std::string name;
    bool is_stream;
    Bytes contents;
  } inputs[] = {
      {"stream_with_dictionary_0", true, header(0, 3000, data)},
      {"stream_with_dictionary_all_ones", true, header(0xFFFFFFFF, 3000, data)},
      {"stream_of_size_0", true, header(1u << 21, 0, data)},
      {"header_alone", true, header(1u << 21, 100, {})},
      {"first_data_byte_not_0", true, header(1u << 21, 3000, first_byte_not_zero)},
      {"kernel_of_instructions", false, instructions()},
      {"kernel_starting_with_zeros", false, zeros_then_code()},
  };
  for (const auto& [name, is_stream, contents] : inputs) {
    Options options;
    options.input = scratch / name;
    options.input_is_stream = is_stream;
    options.output_dir = scratch / "out";
    host::write_file_atomically(options.input, contents);
    try {
      build_image(options, testing::broken_toolchain(scratch / "kit"), {});
      ADD_FAILURE() << name << ": built with a broken kit";
    } catch (const ImageError& error) {
      EXPECT_NE(std::string(error.what()).find("linking the loader image"), std::string::npos)
          << name << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace tavrine::image

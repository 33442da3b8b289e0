/*
 * Turns payload streams into loader ELF files, by running the image tool or by patching a file it
 * linked earlier. link() runs the tool for build_base() and build(), which pass the delivered file
 * to locate_payload() to find the stream and derive the layout. make() patches a copy of the base
 * file when the lengths agree and otherwise falls back to build(). File names in a work directory
 * are fixed, so a later call there replaces earlier results.
 */
#include "tests/reliability/case_image.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "tools/subprocess.h"

namespace tavrine::reliability {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStreamName = "case.lzma";
constexpr const char* kOutputName = "out";
constexpr const char* kDeliveredName = "loader.elf";
constexpr const char* kPatchedName = "patched.elf";
// Compared as a whole with the outcome text from run_program(); if that wording changes, refusals
// turn into exceptions.
constexpr const char* kRefusedStatus = "exit status 1";

// Little-endian: the bytes 34 12 00 00 read as 0x1234. The caller must make sure that four bytes
// exist at the offset.
uint32_t word_at(const std::vector<uint8_t>& bytes, size_t offset) {
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
         uint32_t{bytes[offset + 3]} << 24;
}

std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": cannot open");
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error(path.string() + ": cannot read");
  return bytes;
}

void write_file(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The flush brings out errors in buffered bytes; a failed open is caught here too, as the stream
  // stays in its failed state.
  if (!out.flush()) throw std::runtime_error(path.string() + ": cannot write");
}

// The delivered file's one segment holds the raw image, which ends with the stream.
BaseImage locate_payload(std::vector<uint8_t> elf, std::span<const uint8_t> stream, const fs::path& file) {
  constexpr size_t kProgramHeaderOffsetField = 0x1C, kSegmentOffsetField = 4, kSegmentFileSizeField = 16;
  if (elf.size() < 0x34) throw std::runtime_error(file.string() + ": too short for an ELF header");
  const size_t header = word_at(elf, kProgramHeaderOffsetField);
  if (header + 32 > elf.size()) throw std::runtime_error(file.string() + ": no program header");
  const size_t offset = word_at(elf, header + kSegmentOffsetField);
  const size_t image_size = word_at(elf, header + kSegmentFileSizeField);
  // The size comparison must precede the subtraction. With a segment at 0x1000 of 0x5000 bytes and
  // a stream of 0x3000, the stream must start at 0x1000 + 0x5000 - 0x3000 = 0x3000.
  if (offset + image_size > elf.size() || image_size < stream.size() ||
      !std::equal(stream.begin(), stream.end(), elf.begin() + static_cast<std::ptrdiff_t>(offset + image_size - stream.size()))) {
    throw std::runtime_error(file.string() + ": the image's segment does not end with the payload stream");
  }
  BaseImage base;
  base.payload_offset = offset + image_size - stream.size();
  base.stream_size = stream.size();
  base.layout = ImageLayout::of(static_cast<uint32_t>(image_size), static_cast<uint32_t>(stream.size()));
  base.elf = std::move(elf);
  return base;
}

}  // namespace

MadeImage ImageTool::link(std::span<const uint8_t> stream, bool allow_bad_stream, const fs::path& work_dir,
                          std::vector<uint8_t>* elf_bytes) const {
  // Without this, a loader.elf left by an earlier run could be taken for this run's result.
  fs::remove_all(work_dir / kOutputName);
  write_file(work_dir / kStreamName, stream);
  std::vector<std::string> arguments = {"--stream", kStreamName, "-o", kOutputName};
  if (allow_bad_stream) arguments.insert(arguments.begin(), "--allow-bad-stream");
  const image::ProgramResult result = image::run_program(program_, arguments, work_dir);
  if (!result.succeeded) {
    if (result.outcome == kRefusedStatus) return {std::nullopt, result.output};
    throw std::runtime_error(program_.string() + " ended with " + result.outcome + ": " + result.output);
  }
  const fs::path elf = work_dir / kOutputName / kDeliveredName;
  *elf_bytes = read_file(elf);
  // The layout is still the default one here; the callers get the real one from locate_payload().
  return {CaseImage{elf, {}}, {}};
}

BaseImage ImageTool::build_base(std::span<const uint8_t> stream, const fs::path& work_dir) const {
  std::vector<uint8_t> elf;
  const MadeImage made = link(stream, false, work_dir, &elf);
  if (!made.image) throw std::runtime_error(program_.string() + " refused a real stream: " + made.refusal);
  return locate_payload(std::move(elf), stream, made.image->elf);
}

MadeImage ImageTool::make(const BaseImage& base, std::span<const uint8_t> stream, const fs::path& work_dir) const {
  if (stream.size() == base.stream_size) {
    std::vector<uint8_t> elf = base.elf;
    // Neither the image size nor the stream size changes, and the layout is computed from these
    // two alone, so the base's layout still holds.
    std::copy(stream.begin(), stream.end(), elf.begin() + static_cast<std::ptrdiff_t>(base.payload_offset));
    write_file(work_dir / kPatchedName, elf);
    return {CaseImage{work_dir / kPatchedName, base.layout}, {}};
  }
  return build(stream, work_dir);
}

MadeImage ImageTool::build(std::span<const uint8_t> stream, const fs::path& work_dir) const {
  std::vector<uint8_t> elf;
  MadeImage made = link(stream, true, work_dir, &elf);
  // After a refusal there are no ELF bytes to search, so the refusal is returned as it came.
  if (made.image) made.image->layout = locate_payload(std::move(elf), stream, made.image->elf).layout;
  return made;
}

}  // namespace tavrine::reliability


#include "campaign/case_image.h"

#include <elf.h>

#include <algorithm>

#include "host/elf32_file.h"
#include "host/error.h"
#include "host/input_file.h"
#include "host/loader_image.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "platform/memory_map.h"

namespace tavrine::reliability {
namespace {

namespace fs = std::filesystem;

constexpr const char* stream_name = "case.lzma";
constexpr const char* output_name = "out";
constexpr const char* patched_name = "patched.elf";
constexpr int refused_exit_status = 1;  // tavrine-image's refusal of its input

// The delivered file's one loadable segment holds the raw image, whose payload is the stream. All
// but the file's bytes.
BaseImage locate_payload(const host::LoaderImage& image, std::span<const uint8_t> stream) {
  const fs::path file = image.delivered_elf();
  const host::Elf32File elf = host::Elf32File::read(file);
  const std::vector<size_t> loadable = elf.loadable_segments();
  if (loadable.size() != 1)
    throw host::FileError(file, "has " + std::to_string(loadable.size()) + " loadable segments, not the raw image's one");
  const Elf32_Phdr& segment = elf.program_headers()[loadable.front()];
  const std::span<const uint8_t> raw = elf.file_bytes(segment);
  const uint32_t payload_in_image = image.payload_start() - TAVRINE_LINK_BASE;
  if (raw.size() != image.image_size() || image.payload_size() != stream.size() ||
      !std::equal(stream.begin(), stream.end(), raw.begin() + payload_in_image)) {
    throw host::FileError(file, "the image's segment does not end with the payload stream");
  }
  BaseImage base;
  base.payload_offset = segment.p_offset + payload_in_image;
  base.stream_size = stream.size();
  base.layout = ImageLayout::of(image);
  return base;
}

}  // namespace

ImageTool::Linked ImageTool::link(std::span<const uint8_t> stream, bool allow_bad_stream,
                                  const fs::path& work_dir) const {
  fs::remove_all(work_dir / output_name);
  host::write_file_atomically(work_dir / stream_name, stream);
  std::vector<std::string> arguments = {"--stream", stream_name, "-o", output_name};
  if (allow_bad_stream) arguments.insert(arguments.begin(), "--allow-bad-stream");
  const host::ProgramResult result = host::run_program(
      {.program = program_, .arguments = arguments, .directory = work_dir, .output = host::ProgramRequest::Output::merged});
  if (!result.succeeded()) {
    if (result.exit_status == refused_exit_status) return {std::nullopt, result.output};
    throw host::Error(program_.string() + " ended with " + result.outcome() + ": " + result.output);
  }
  return {locate_payload(host::read_loader_image(work_dir / output_name), stream), {}};
}

BaseImage ImageTool::build_base(std::span<const uint8_t> stream, const fs::path& work_dir) const {
  Linked linked = link(stream, false, work_dir);
  if (!linked.image) throw host::Error(program_.string() + " refused a real stream: " + linked.refusal);
  BaseImage base = std::move(*linked.image);
  base.elf = host::read_file(work_dir / output_name / host::delivered_elf_name);
  return base;
}

MadeImage ImageTool::make(const BaseImage& base, std::span<const uint8_t> stream, const fs::path& work_dir) const {
  if (stream.size() == base.stream_size) {
    std::vector<uint8_t> elf = base.elf;
    std::copy(stream.begin(), stream.end(), elf.begin() + static_cast<std::ptrdiff_t>(base.payload_offset));
    host::write_file_atomically(work_dir / patched_name, elf);
    return {CaseImage{work_dir / patched_name, base.layout}, {}};
  }
  return build(stream, work_dir);
}

MadeImage ImageTool::build(std::span<const uint8_t> stream, const fs::path& work_dir) const {
  const Linked linked = link(stream, true, work_dir);
  if (!linked.image) return {std::nullopt, linked.refusal};
  return {CaseImage{work_dir / output_name / host::delivered_elf_name, linked.image->layout}, {}};
}

}  // namespace tavrine::reliability

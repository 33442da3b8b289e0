#include "tools/image_builder.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "host/input_file.h"
#include "host/loader_image.h"
#include "host/lzma_stream_format.h"
#include "tools/delivered_elf.h"
#include "tools/image_error.h"
#include "tools/image_layout.h"
#include "tools/input_kind.h"
#include "tools/interruption.h"
#include "tools/lzma_stream.h"
#include "tools/output_dir.h"
#include "tools/output_set.h"
#include "tools/staged_output.h"
#include "tools/test_stops.h"

namespace tavrine::image {
namespace {

using host::debug_elf_name;
using host::delivered_elf_name;
using host::InputFile;
using host::raw_image_name;

constexpr const char* staged_stream_name = "payload.lzma";

// The three outputs, in the order they are put in place: the file the boot firmware loads last.
const std::vector<std::string_view> output_names = {debug_elf_name, raw_image_name,
                                                    delivered_elf_name};

// Reads the input and returns the raw kernel (to pack) or the stream, refusing what cannot boot
// before anything is written. Oversized files are refused by their size, unread, once their kind
// is known.
std::vector<std::uint8_t> read_checked_input(const Options& options) {
  InputFile input(options.input);
  if (!options.input_is_stream) {
    check_raw_kernel_kind(input);
    check_kernel_size(input.path(), input.size());
    return input.read_all();
  }
  check_extent(input.path(), input.size(), "the stream");
  std::vector<std::uint8_t> stream = input.read_all();
  // A stream shorter than its header is refused even with --allow-bad-stream: the loader reads
  // the 13 header bytes without a bound, so it would read past the image's end.
  if (!options.allow_bad_stream)
    check_stream_kind(input.path(), stream);
  else if (stream.size() < host::lzma_header_size)
    check_stream(input.path(), stream);
  return stream;
}

// Refuses, before the packing, an output folder that cannot be one and an output that cannot be
// replaced; nothing is made yet. (Both are checked again when the time comes.)
void check_output(const std::filesystem::path& output_dir) {
  if (!check_output_dir(output_dir)) return;
  for (auto name : output_names) check_replaceable(output_dir / name);
}

std::vector<std::uint8_t> pack(const Options& options, std::span<const std::uint8_t> kernel,
                               const PackingProgress& progress) {
  auto stream = pack_kernel(options.input, kernel, options.encoder,
                            [&](std::uint64_t packed, std::uint64_t total) {
                              stop_point("packing");
                              return !progress || progress(packed, total);
                            });
  stop_if_interrupted();
  if (!stream) throw ImageError(options.input, "packing was stopped");
  check_extent(options.input, stream->size(), "the packed kernel");
  return std::move(*stream);
}

// The loader's own size: the raw image of a link with a small stand-in payload, less that
// payload. Nothing when even that link fails.
std::optional<std::uint64_t> loader_size(const Toolchain& toolchain,
                                         const std::filesystem::path& work_dir) {
  const std::filesystem::path probe_dir = work_dir / "probe";
  const std::vector<std::uint8_t> stand_in(4);
  try {
    std::filesystem::create_directory(probe_dir);
    write_new_file(probe_dir / staged_stream_name, stand_in, probe_dir);
    link_image(toolchain, probe_dir, staged_stream_name);
    return InputFile(probe_dir / raw_image_name).size() - stand_in.size();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The early check saw only the stream; the loader's code and messages can still push the
// extent over the limit, which the kit's linker script then refuses. Say so in terms of the
// input, or pass on the linker's own words when that is not the reason.
void link_or_explain(const Options& options, const Toolchain& toolchain,
                     const std::filesystem::path& work_dir, std::uint64_t stream_size) {
  try {
    link_image(toolchain, work_dir, staged_stream_name);
  } catch (const ImageError&) {
    if (auto size = loader_size(toolchain, work_dir))
      check_extent(options.input, *size + stream_size, "the loader image");
    throw;
  }
}

// The kit's linker script must place the stream last, byte for byte: the loader finds its
// payload by the image's end.
void check_image_ends_with_stream(const Toolchain& toolchain, std::span<const std::uint8_t> image,
                                  std::span<const std::uint8_t> stream) {
  if (image.size() < stream.size() ||
      !std::equal(stream.begin(), stream.end(), image.end() - stream.size()))
    throw ImageError(toolchain.kit_dir,
                     "the linked image does not end with the payload stream: the kit's "
                     "loader.ld does not lay the image out as this tool expects");
}

}  // namespace

RunSummary build_image(const Options& options, const Toolchain& toolchain,
                       const PackingProgress& progress) {
  std::vector<std::uint8_t> input = read_checked_input(options);
  check_loader_kit(toolchain);
  check_output(options.output_dir);
  stop_if_interrupted();

  // Packing is done in memory: nothing is on disk before it ends.
  std::vector<std::uint8_t> stream =
      options.input_is_stream ? std::move(input) : pack(options, input, progress);
  stop_point("packed");
  stop_if_interrupted();

  StagedOutput output(options.output_dir);
  stop_point("staged");
  output.write(staged_stream_name, stream);
  stop_if_interrupted();

  link_or_explain(options, toolchain, output.staging_dir(), stream.size());
  stop_if_interrupted();

  std::vector<std::uint8_t> image = InputFile(output.staging_dir() / raw_image_name).read_all();
  check_image_ends_with_stream(toolchain, image, stream);
  check_extent(options.input, image.size(), "the loader image");
  output.write(delivered_elf_name, delivered_elf(image));
  const RunSummary summary = summarise(host::read_loader_image(output.staging_dir()), stream);
  stop_point("linked");
  stop_if_interrupted();

  output.commit(output_names);
  return summary;
}

}  // namespace tavrine::image

// Loader images for the campaign's streams. A real stream gets its image from tavrine-image once
// (the base image); a damaged stream of the same length is written over the base image's payload
// bytes, which needs no new link; any other is linked by tavrine-image --allow-bad-stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "campaign/boot_rules.h"

namespace tavrine::reliability {

// The delivered file of an image that tavrine-image built for a stream.
struct BaseImage {
  std::vector<uint8_t> elf;     // the whole delivered file
  size_t payload_offset = 0;    // where the stream's first byte lies in it
  size_t stream_size = 0;
  ImageLayout layout;
};

struct CaseImage {
  std::filesystem::path elf;
  ImageLayout layout;
};

// An image, or the tool's refusal of the stream in its own words.
struct MadeImage {
  std::optional<CaseImage> image;
  std::string refusal;
};

class ImageTool {
 public:
  explicit ImageTool(std::filesystem::path program) : program_(std::move(program)) {}

  // Builds the image for a stream that the tool must accept as it is. Throws host::Error with the
  // tool's output when it does not.
  BaseImage build_base(std::span<const uint8_t> stream, const std::filesystem::path& work_dir) const;

  // The image for a damaged stream, made in `work_dir` (which it empties first): over the base
  // image's payload when the length allows, else by build().
  MadeImage make(const BaseImage& base, std::span<const uint8_t> stream, const std::filesystem::path& work_dir) const;

  // The image that tavrine-image --allow-bad-stream links for the stream in `work_dir`.
  MadeImage build(std::span<const uint8_t> stream, const std::filesystem::path& work_dir) const;

 private:
  // Runs tavrine-image on the stream written to work_dir: where the stream lies in the delivered
  // file and the image's layout (the file's bytes left out), or the refusal when the tool exits
  // with 1. Throws for anything else.
  struct Linked {
    std::optional<BaseImage> image;
    std::string refusal;
  };
  Linked link(std::span<const uint8_t> stream, bool allow_bad_stream, const std::filesystem::path& work_dir) const;

  std::filesystem::path program_;
};

}  // namespace tavrine::reliability

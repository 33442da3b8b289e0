// The whole measurement: the payload packed by tavrine-image (or a ready stream), the loader's
// boots of it and of the default image counted per phase, the baseline program (a build of the
// SDK decoder for each decoder variant) over the same streams, and the host decoders timed over
// them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/decoder_variants.h"
#include "bench/host_timing.h"
#include "bench/profiled_boot.h"

namespace tavrine::bench {

struct BenchSettings {
  // The payload: parts concatenated into the measured kernel and packed by tavrine-image, or
  // (when payload_stream is set, and then there are no parts) a ready .lzma stream.
  std::vector<std::filesystem::path> payload_parts;
  std::filesystem::path payload_stream;
  std::filesystem::path output_dir;  // the table and a work folder
  unsigned host_runs = 11;

  std::filesystem::path image_tool;         // tavrine-image
  std::filesystem::path default_image_dir;  // build/image
  std::filesystem::path default_kernel;     // the sample kernel the default image carries
  std::filesystem::path baseline_dir;       // baseline-<variant>.elf and .bin
  HostDecoders host;
  std::function<void(const std::string&)> progress;  // told as each step starts
};

struct BaselineCount {
  BootCount boot;
  uint32_t decoder_code_bytes = 0;
};

// One stream: a loader image's payload, and everything measured over it.
struct Subject {
  std::string label;
  uint64_t stream_bytes = 0;
  BootCount loader;
  uint32_t loader_decoder_code_bytes = 0;
  std::array<BaselineCount, decoder_variants.size()> baselines;  // index: decoder_variants
  HostTimes host;
};

struct BenchFigures {
  std::vector<std::filesystem::path> payload_parts;
  std::filesystem::path payload_stream;
  std::vector<Subject> subjects;  // the payload, then the default image
};

// Throws host::Error naming the step and the file at fault.
BenchFigures run_bench(const BenchSettings& settings);

}  // namespace tavrine::bench

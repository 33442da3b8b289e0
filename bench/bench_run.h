// The whole measurement: the payload packed by tavrine-image, the loader's boots of it and of the
// default image counted per phase, the baseline program (three builds of the SDK decoder) over
// the same streams, and the host decoders timed over them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/host_timing.h"
#include "bench/profiled_boot.h"

namespace tavrine::bench {

// The optimisation levels the baseline program's decoder is built with; -Os is the loader's.
inline constexpr std::array<const char*, 3> decoder_levels = {"Os", "O2", "O3"};

struct BenchSettings {
  std::vector<std::filesystem::path> payload_parts;  // concatenated into the measured kernel
  std::filesystem::path output_dir;                  // the table and a work folder
  unsigned host_runs = 11;

  std::filesystem::path image_tool;         // tavrine-image
  std::filesystem::path default_image_dir;  // build/image
  std::filesystem::path default_kernel;     // the sample kernel the default image carries
  std::filesystem::path baseline_dir;       // baseline-<level>.elf and .bin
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
  std::array<BaselineCount, decoder_levels.size()> baselines;
  HostTimes host;
};

struct BenchFigures {
  std::vector<std::filesystem::path> payload_parts;
  std::vector<Subject> subjects;  // the payload, then the default image
};

// Throws host::Error naming the step and the file at fault.
BenchFigures run_bench(const BenchSettings& settings);

}  // namespace tavrine::bench

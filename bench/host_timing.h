// The same stream decoded on the host by the SDK decoder (tavrine-bench-decode) and by
// `xz --format=lzma -d`, each timed as a whole process; both outputs are checked first.
#pragma once

#include <chrono>
#include <filesystem>

namespace tavrine::bench {

struct HostDecoders {
  std::filesystem::path sdk_decoder;  // tavrine-bench-decode
  std::filesystem::path xz;
};

// The median of a set of figures and the quartiles around it: lower_quartile <= median <=
// upper_quartile.
struct Spread {
  double median = 0;
  double lower_quartile = 0;
  double upper_quartile = 0;
};

struct HostTimes {
  std::chrono::nanoseconds sdk_median{};
  std::chrono::nanoseconds xz_median{};
  // The SDK decoder's time over xz's, taken per pair of runs made back to back, so that the
  // machine's load, which moves single times by half their value on a shared machine, weighs on
  // both sides of each ratio alike.
  Spread sdk_over_xz;
  unsigned runs = 0;  // pairs of runs
};

// `runs` pairs of timed runs, the SDK decoder then xz, after one run of each whose output must
// equal `kernel` (written under `scratch`, then removed). Throws host::Error on a wrong output or
// a failed run.
HostTimes time_host_decoders(const HostDecoders& decoders, const std::filesystem::path& stream,
                             const std::filesystem::path& kernel, const std::filesystem::path& scratch,
                             unsigned runs);

}  // namespace tavrine::bench

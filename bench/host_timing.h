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

struct HostTimes {
  std::chrono::nanoseconds sdk_median{};
  std::chrono::nanoseconds xz_median{};
  unsigned runs = 0;
};

// `runs` timed runs of each, taken in turn, after one run of each whose output must equal
// `kernel` (written under `scratch`, then removed). Throws host::Error on a wrong output or a
// failed run.
HostTimes time_host_decoders(const HostDecoders& decoders, const std::filesystem::path& stream,
                             const std::filesystem::path& kernel, const std::filesystem::path& scratch,
                             unsigned runs);

}  // namespace tavrine::bench

/*
 * Runs two decoder programs over the same stream and reduces their elapsed times to medians and a
 * spread of time ratios. Each program first decodes into a scratch file that must match the kernel
 * byte for byte, and the timed rounds start only after both have passed. Equal indexes in the two
 * lists of times belong to the same round, which is what lets a ratio be formed from them.
 */
#include "bench/host_timing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/error.h"
#include "host/input_file.h"
#include "host/program_runner.h"

namespace tavrine::bench {
namespace {

// Needs at least one time. An even count averages the middle two: 1, 2, 4, 9 gives (2 + 4) / 2 =
// 3.
std::chrono::nanoseconds median(std::vector<std::chrono::nanoseconds> times) {
  std::sort(times.begin(), times.end());
  const size_t middle = times.size() / 2;
  return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

// The value a fraction `at` of the way through the sorted `values`, linear between neighbours.
double quantile(const std::vector<double>& sorted, double at) {
  // Four values at 0.25 give position 0.75: three quarters of the way from the first value to the
  // second.
  const double position = at * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<size_t>(position);
  // The last value has no right neighbour to blend with; a single value therefore serves as all
  // three figures.
  if (below + 1 >= sorted.size()) return sorted.back();
  return sorted[below] + (position - static_cast<double>(below)) * (sorted[below + 1] - sorted[below]);
}

Spread spread_of(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {quantile(values, 0.5), quantile(values, 0.25), quantile(values, 0.75)};
}

}  // namespace

HostTimes time_host_decoders(const HostDecoders& decoders, const std::filesystem::path& stream,
                             const std::filesystem::path& kernel, const std::filesystem::path& scratch,
                             unsigned runs) {
  struct Decoder {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::vector<std::chrono::nanoseconds> times;
  };
  // The order is relied on below: index 0 is the SDK decoder, index 1 is xz.
  std::vector<Decoder> all = {
      {decoders.sdk_decoder, {stream.string()}, {}},
      {decoders.xz, {"--format=lzma", "--decompress", "--stdout", stream.string()}, {}},
  };

  const auto run_to = [](const Decoder& decoder, const std::filesystem::path& output) {
    return host::run_checked({.program = decoder.program,
                              .arguments = decoder.arguments,
                              .output = host::ProgramRequest::Output::to_file,
                              .output_file = output});
  };

  const std::vector<uint8_t> expected = host::read_file(kernel);
  const std::filesystem::path output = scratch / "host-decoded.bin";
  for (const Decoder& decoder : all) {
    run_to(decoder, output);
    const bool same = host::read_file(output) == expected;
    // Removed before the verdict, so a mismatch leaves no scratch file behind.
    std::filesystem::remove(output);
    if (!same) {
      throw host::Error(decoder.program.string() + " decoded " + stream.string() + " to other bytes than " +
                        kernel.string());
    }
  }
  std::vector<double> ratios;
  for (unsigned run = 0; run < runs; ++run) {
    for (Decoder& decoder : all) decoder.times.push_back(run_to(decoder, "/dev/null").elapsed);
    const auto xz_time = all[1].times.back().count();
    // A round in which xz's time reads zero gives no ratio but still counts in both medians.
    if (xz_time > 0) ratios.push_back(static_cast<double>(all[0].times.back().count()) / static_cast<double>(xz_time));
  }
  return {median(all[0].times), median(all[1].times), spread_of(ratios), runs};
}

}  // namespace tavrine::bench

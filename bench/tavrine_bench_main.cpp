// tavrine-bench: where the instructions of a boot go, measured in the board simulator, with the
// baseline decoder, the decoder's build flags and the host decoders beside it; one Markdown table,
// printed and written to OUTPUT/boot-cost.md.
#include <charconv>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_run.h"
#include "bench/boot_cost_table.h"
#include "host/error.h"
#include "host/output_file.h"

namespace {

using namespace tavrine::bench;
namespace fs = std::filesystem;
namespace host = tavrine::host;

// A command line the benchmark cannot make sense of: exit status 2 (every other failure is 1).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
// A bound on the wait: 1000 runs of each host decoder over the default payload take about six minutes.
constexpr unsigned most_runs = 1000;

// Real MIPS code, about 10 MB: the cross toolchain's C and C++ libraries.
// The archive comes first: tavrine-image refuses a kernel that begins as an ELF file does.
std::vector<fs::path> default_payload() {
  // Only the paths are put together here; whether the files exist is not checked.
  const fs::path lib = "/usr/mipsel-linux-gnu/lib";
  return {lib / "libc.a", lib / "libc.so.6", lib / "libstdc++.so.6", lib / "libm.so.6", lib / "libgomp.so.1",
          lib / "libgcc_s.so.1", lib / "ld.so.1"};
}

// The limit of 1000 is written out in the text, so it has to change together with most_runs. The
// output directory is joined in as an adjacent literal, so its macro must expand to a string
// literal.
std::string usage() {
  return "Usage: tavrine-bench [--kernel FILE... | --stream FILE] [--runs N] [-o DIR]\n"
         "\n"
         "Packs the payload with tavrine-image (or builds the loader for a ready stream), boots it and\n"
         "the default image in the board simulator counting instructions per phase, runs the SDK decoder\n"
         "alone over the same streams (built with each decoder variant of bench/decoder-variants.cmake),\n"
         "times the host decoders, and prints one Markdown table, also written to DIR/boot-cost.md.\n"
         "\n"
         "  --kernel FILE       a part of the payload, in order (default: the MIPS libraries\n"
         "                      in /usr/mipsel-linux-gnu/lib, about 10 MB)\n"
         "  --stream FILE       a ready .lzma stream (13-byte header with the real size) as the\n"
         "                      payload, instead of --kernel: a kernel packed as you pack it\n"
         "  --runs N            timed runs of each host decoder, 1 to 1000 (default 11)\n"
         "  -o, --output DIR    where the table and the work files go\n"
         "                      (default: " TAVRINE_BENCH_OUTPUT_DIR ")\n"
         "  -h, --help          show this text\n";
}

// The help flag travels beside the settings, so that main can answer it before any benchmark work
// starts.
struct CommandLine {
  BenchSettings settings;
  bool help = false;
};

// Walks the arguments once, left to right, then checks how they combine and fills in what was not
// given. Repeated --kernel options add up in order, a repeated --runs or -o replaces the earlier
// value, and a second --stream is refused. --help does not end the walk, so "--help --runs 0" is
// still a usage error.
CommandLine parse(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  BenchSettings& settings = line.settings;
  settings.output_dir = TAVRINE_BENCH_OUTPUT_DIR;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Takes the next argument as the option's value and moves i past it, so that the loop does not
    // read it as an option. Whatever stands there is taken, even with a leading dash: "-o --runs"
    // names a directory "--runs".
    auto value = [&]() -> std::string_view {
      if (i + 1 >= arguments.size()) throw UsageError("option " + std::string(argument) + " needs a value");
      return arguments[++i];
    };
    if (argument == "-h" || argument == "--help") {
      line.help = true;
    } else if (argument == "--kernel") {
      settings.payload_parts.emplace_back(value());
    } else if (argument == "--stream") {
      if (!settings.payload_stream.empty()) throw UsageError("--stream given twice");
      settings.payload_stream = value();
      // An empty path means "no --stream" to the repeat test above and to the checks after the
      // loop, so it must not get through as a value.
      if (settings.payload_stream.empty()) throw UsageError("--stream needs a non-empty path");
    } else if (argument == "--runs") {
      const std::string_view text = value();
      unsigned runs = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runs);
      // The end pointer must reach the end of the text: from_chars reads 12 from "12x" and reports
      // no error. An empty text, "-1" and a number too large for unsigned come back as errors.
      if (error != std::errc() || end != text.data() + text.size() || runs < 1 || runs > most_runs) {
        throw UsageError("--runs takes a number from 1 to " + std::to_string(most_runs) + ", not '" +
                         std::string(text) + "'");
      }
      // Without --runs this stays as BenchSettings initialises it.
      settings.host_runs = runs;
    } else if (argument == "-o" || argument == "--output") {
      settings.output_dir = value();
      if (settings.output_dir.empty()) throw UsageError("-o needs a non-empty path");
    } else {
      throw UsageError("unknown argument '" + std::string(argument) + "'");
    }
  }
  if (!settings.payload_stream.empty() && !settings.payload_parts.empty()) {
    throw UsageError("give --kernel parts or one --stream FILE, not both");
  }
  // Comes after the exclusivity check, which would otherwise take the default parts for --kernel
  // options given next to --stream.
  if (settings.payload_parts.empty() && settings.payload_stream.empty()) settings.payload_parts = default_payload();

  // These paths are fixed when the program is built; no option changes them.
  settings.image_tool = TAVRINE_BENCH_IMAGE_TOOL;
  settings.default_image_dir = TAVRINE_BENCH_DEFAULT_IMAGE_DIR;
  settings.default_kernel = TAVRINE_BENCH_DEFAULT_KERNEL;
  settings.baseline_dir = TAVRINE_BENCH_BASELINE_DIR;
  settings.host = {TAVRINE_BENCH_SDK_DECODER, TAVRINE_BENCH_XZ};
  // Progress goes to standard error, so that redirected standard output holds the table alone.
  settings.progress = [](const std::string& step) { std::fprintf(stderr, "tavrine-bench: %s\n", step.c_str()); };
  return line;
}

}  // namespace

// Parsing has a try block of its own, so that a usage error prints the help text and exits with 2,
// while a failure of the benchmark itself prints one message and exits with 1.
int main(int argc, char** argv) {
  CommandLine line;
  try {
    line = parse(std::vector<std::string_view>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "tavrine-bench: %s\n\n%s", error.what(), usage().c_str());
    return exit_usage;
  }
  if (line.help) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  try {
    // Tested here and not in parse, so that --help works without xz, and ahead of run_bench, so
    // that its absence shows before any measuring begins.
    if (line.settings.host.xz.empty()) throw host::Error("xz was not found when the build was configured");
    const BenchFigures figures = run_bench(line.settings);
    const std::string table = boot_cost_table(figures, TAVRINE_BENCH_HOST_FLAGS);
    const fs::path file = line.settings.output_dir / "boot-cost.md";
    // Written before it is printed: if the file cannot be written, standard output stays empty and
    // the exit status is 1.
    host::write_file_atomically(file, table);
    std::fputs(table.c_str(), stdout);
    std::fprintf(stderr, "tavrine-bench: the table is in %s\n", file.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavrine-bench: %s\n", error.what());
    return exit_failed;
  }
  return 0;
}

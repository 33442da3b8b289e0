// tavrine-image: from a raw kernel (or a ready .lzma stream) to the loader image and the ELF file
// that the boot firmware loads.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/version.h"
#include "tools/command_line.h"
#include "tools/image_builder.h"
#include "tools/image_error.h"
#include "tools/interruption.h"
#include "tools/progress_meter.h"

namespace {

constexpr int exit_refused = 1;
constexpr int exit_usage = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace tavrine::image;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  Options options;
  try {
    options = parse_command_line(arguments);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "tavrine-image: %s (see --help)\n", error.what());
    return exit_usage;
  }
  if (options.show_help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (options.show_version) {
    std::puts(tavrine::host::version_line("tavrine-image").c_str());
    return 0;
  }

  catch_interruptions();
  try {
    RunSummary summary;
    {
      ProgressMeter meter("tavrine-image: packing " + options.input.string(),
                          ::isatty(STDERR_FILENO) == 1);
      summary =
          build_image(options, default_toolchain(), [&](std::uint64_t done, std::uint64_t total) {
            meter.update(done, total);
            return interruption_signal() == 0;
          });
    }
    std::fprintf(stderr, "%s\n", summary_line(options.output_dir, summary).c_str());
  } catch (const Interrupted& interruption) {
    end_by_signal(interruption.signal_number);
  } catch (const std::exception& error) {
    // A step that failed because the signal reached it too (the linker, say) is an interruption.
    if (int signal_number = interruption_signal()) end_by_signal(signal_number);
    std::fprintf(stderr, "tavrine-image: %s\n", error.what());
    return exit_refused;
  }
  return 0;
}

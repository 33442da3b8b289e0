/*
 * Turns the program's arguments into campaign settings, starting from defaults that the caller
 * supplies. A single pass applies the options from left to right, so a repeated option normally
 * overrides the earlier one; limits that involve two settings are checked after the pass, which
 * lets the options come in any order. Bad input is reported by throwing CampaignUsageError.
 */
#include "campaign/campaign_command_line.h"

#include <algorithm>
#include <charconv>

namespace tavrine::reliability {
namespace {

// Accepts plain decimal digits only: from_chars takes no leading space or sign here and reports
// overflow as an error. For "12x" it reads 12 and stops at the x, so the test of the end pointer
// rejects the text.
uint64_t parse_count(const std::string& option, const std::string& text, uint64_t min) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min) {
    throw CampaignUsageError(option + " takes a whole number of at least " + std::to_string(min) + ", not '" +
                             text + "'");
  }
  return value;
}

}  // namespace

// The defaults for seed, cases and large cases repeat the initial values in CampaignSettings, so a
// change there has to be made here as well.
const char* const campaign_usage =
    "usage: tavrine-campaign [options]\n"
    "\n"
    "Damages real .lzma streams in many ways, builds a loader image for each damaged stream with\n"
    "tavrine-image, boots it on the simulated board with memory watches and checks that the loader\n"
    "ends in the kernel entry after \"done!\" or in the data-error (or properties) messages and the\n"
    "halt, touching nothing outside its own areas. Prints the figures as a Markdown table and\n"
    "every case that broke a rule.\n"
    "\n"
    "  --seed N            the campaign's seed (default 1): the same seed gives the same cases\n"
    "  --cases N           number of cases (default 300)\n"
    "  --large-cases N     how many of them use the multi-megabyte streams (default 2)\n"
    "  --case I            run only case I of the campaign the other options describe\n"
    "  --jobs N            boots at a time (default: the number of processors)\n"
    "  --fixtures DIR      save each case that breaks a rule there (stream and note)\n"
    "  --image-tool PATH   tavrine-image (default: the one beside this program)\n"
    "  --sample-kernel F   the sample kernel, the default payload (default: this build's)\n"
    "  --large-kernel F    a part of the multi-megabyte kernel, repeatable (default: the cross\n"
    "                      toolchain's MIPS libraries, concatenated)\n"
    "  --work-dir DIR      scratch folder, left in place (default: a temporary one, removed)\n"
    "  --quiet             no progress on standard error\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 when no case broke a rule, 1 when one did or the campaign could not be set up,\n"
    "2 on a usage error.\n";

CampaignCommand parse_campaign_command(const std::vector<std::string>& arguments, CampaignSettings defaults) {
  CampaignCommand command;
  command.settings = std::move(defaults);
  CampaignSettings& settings = command.settings;
  bool large_kernel_given = false;

  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // Advances the loop's own index, so the loop does not take the value for an option. The option
    // reference was bound before that and still names the option in both messages.
    auto value = [&]() -> std::string {
      if (i + 1 >= arguments.size()) throw CampaignUsageError("option " + option + " needs a value");
      const std::string& text = arguments[++i];
      if (text.empty()) throw CampaignUsageError("option " + option + " needs a non-empty value");
      return text;
    };
    if (option == "--help" || option == "-h") {
      command.help = true;
    } else if (option == "--quiet") {
      command.quiet = true;
    } else if (option == "--seed") {
      settings.seed = parse_count(option, value(), 0);
    } else if (option == "--cases") {
      settings.cases = parse_count(option, value(), 1);
    } else if (option == "--large-cases") {
      settings.large_cases = parse_count(option, value(), 0);
    } else if (option == "--case") {
      settings.only_case = parse_count(option, value(), 0);
    } else if (option == "--jobs") {
      // The limit is applied before the cast: 4294967297 becomes 1024, where a bare cast to a
      // 32-bit unsigned would leave 1.
      settings.jobs = static_cast<unsigned>(std::min<uint64_t>(parse_count(option, value(), 1), 1024));
    } else if (option == "--fixtures") {
      settings.fixture_dir = value();
    } else if (option == "--image-tool") {
      settings.image_tool = value();
    } else if (option == "--sample-kernel") {
      settings.kernels.sample_kernel = value();
    } else if (option == "--large-kernel") {
      // The first --large-kernel drops the default parts; later ones append, so the parts are kept
      // in command-line order.
      if (!large_kernel_given) settings.kernels.large_kernel_parts.clear();
      large_kernel_given = true;
      settings.kernels.large_kernel_parts.push_back(value());
    } else if (option == "--work-dir") {
      settings.work_dir = value();
      // A folder that the user named is marked to be kept, unlike the temporary default.
      command.keep_work_dir = true;
    } else {
      throw CampaignUsageError("unknown option '" + option + "'");
    }
  }
  // Indices count from 0, so with 300 cases the last one that can be chosen is 299.
  if (settings.only_case && *settings.only_case >= settings.cases) {
    throw CampaignUsageError("--case " + std::to_string(*settings.only_case) + " is not below --cases " +
                             std::to_string(settings.cases));
  }
  // The even spread makes at most one large case per index, so it cannot place more large cases
  // than there are cases. A --cases 1 beside a large_cases of 2 is refused.
  if (settings.large_cases > settings.cases) {
    throw CampaignUsageError("--large-cases " + std::to_string(settings.large_cases) + " is more than --cases " +
                             std::to_string(settings.cases));
  }
  return command;
}

}  // namespace tavrine::reliability

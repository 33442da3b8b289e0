// tavrine-campaign: the reliability campaign against damaged payload streams. Standard output
// carries the figures (Markdown) and the cases that broke a rule; progress goes to standard
// error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "campaign/campaign_command_line.h"
#include "campaign/figures.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrine::reliability;

constexpr int exit_clean = 0;
constexpr int exit_broken = 1;
constexpr int exit_usage = 2;

CampaignSettings default_settings() {
  CampaignSettings settings;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  settings.image_tool = (error ? fs::path("tavrine-image") : self.parent_path() / "tavrine-image");
  settings.kernels.sample_kernel = TAVRINE_CAMPAIGN_SAMPLE_KERNEL;
  settings.kernels.large_kernel_parts = default_large_kernel_parts();
  settings.jobs = std::max(1u, std::thread::hardware_concurrency());
  return settings;
}

fs::path make_temporary_dir() {
  std::string pattern = (fs::temp_directory_path() / "tavrine-campaign.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder in " + fs::temp_directory_path().string());
  return pattern;
}

// A line now and then; on a terminal, one line rewritten in place.
class ProgressLine {
 public:
  explicit ProgressLine(bool quiet) : quiet_(quiet), terminal_(::isatty(STDERR_FILENO) == 1) {}

  void operator()(uint64_t done, uint64_t total, uint64_t broken) {
    if (quiet_) return;
    const uint64_t step = std::max<uint64_t>(1, total / 20);
    if (!terminal_ && done % step != 0 && done != total) return;
    std::fprintf(stderr, "%stavrine-campaign: %llu of %llu cases, %llu rule breaks%s", terminal_ ? "\r" : "",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                 static_cast<unsigned long long>(broken), terminal_ && done != total ? "" : "\n");
  }

 private:
  bool quiet_;
  bool terminal_;
};

}  // namespace

int main(int argc, char** argv) {
  CampaignCommand command;
  try {
    command = parse_campaign_command(std::vector<std::string>(argv + 1, argv + argc), default_settings());
  } catch (const CampaignUsageError& error) {
    std::fprintf(stderr, "tavrine-campaign: %s\n\n%s", error.what(), campaign_usage);
    return exit_usage;
  }
  if (command.help) {
    std::fputs(campaign_usage, stdout);
    return exit_clean;
  }

  CampaignSettings& settings = command.settings;
  try {
    if (!command.keep_work_dir) settings.work_dir = make_temporary_dir();
    ProgressLine progress(command.quiet);
    const CampaignResult campaign = run_campaign(settings, std::ref(progress));
    if (!command.keep_work_dir) fs::remove_all(settings.work_dir);
    std::fputs(figures_table(campaign).c_str(), stdout);
    const std::string broken = rule_break_list(campaign);
    if (broken.empty()) return exit_clean;
    std::fputs(("\nCases that broke a rule:\n" + broken).c_str(), stdout);
    return exit_broken;
  } catch (const std::exception& error) {
    std::error_code ignored;
    if (!command.keep_work_dir && !settings.work_dir.empty()) fs::remove_all(settings.work_dir, ignored);
    std::fprintf(stderr, "tavrine-campaign: %s\n", error.what());
    return exit_broken;
  }
}

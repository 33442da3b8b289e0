// The short campaign that CI runs: a few hundred damaged streams, two of them multi-megabyte,
// every boot within the rules. The figures are printed for the record.
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include "campaign/campaign.h"
#include "campaign/case_image.h"
#include "campaign/figures.h"
#include "host/input_file.h"
#include "host/lzma_sdk.h"
#include "host/output_file.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::reliability {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t campaign_seed = 2026;
constexpr uint64_t campaign_cases = 300;
constexpr uint64_t campaign_large_cases = 2;

TEST(ShortCampaign, EveryBootEndsWithinTheRules) {
  const testing::ScratchDir scratch;

  CampaignSettings settings;
  settings.seed = campaign_seed;
  settings.cases = campaign_cases;
  settings.large_cases = campaign_large_cases;
  settings.jobs = std::max(1u, std::thread::hardware_concurrency());
  settings.image_tool = TAVRINE_IMAGE_TOOL;
  settings.kernels = {TAVRINE_SAMPLE_KERNEL, default_large_kernel_parts()};
  settings.work_dir = scratch / "work";

  const CampaignResult campaign = run_campaign(settings);
  std::cout << figures_table(campaign);

  const Tally total = tally(campaign);
  // The seed makes the same cases again, for the campaign command to save.
  EXPECT_EQ(total.rule_broken, 0u) << rule_break_list(campaign) << "To save them: tavrine-campaign --seed "
                                   << campaign_seed << " --cases " << campaign_cases << " --large-cases "
                                   << campaign_large_cases << " --fixtures DIR";
  // The campaign reaches every way a boot may end; otherwise it proves little.
  EXPECT_GT(total.kernel_entered, 0u);
  EXPECT_GT(total.data_error_halt, 0u);
  EXPECT_GT(total.bad_properties_halt, 0u);
  EXPECT_EQ(campaign.controls.size(), 7u);
}

// The watches reach the judge from a real boot: told that the kernel or the payload is shorter
// than it is, the judge sees the loader's own writes and reads as rule breaks.
TEST(RealBoot, TheJudgeSeesAccessesBeyondWhatTheRulesAllow) {
  const testing::ScratchDir work;
  const std::vector<uint8_t> kernel = host::read_file(TAVRINE_SAMPLE_KERNEL);
  ASSERT_FALSE(kernel.empty());
  const std::vector<uint8_t> stream = host::lzma_encode(kernel, {.lc = 1, .lp = 2, .pb = 2, .dict_bits = 21});
  const BaseImage image = ImageTool(TAVRINE_IMAGE_TOOL).build_base(stream, work.path());
  const fs::path elf = work / "loader.elf";
  host::write_file_atomically(elf, image.elf);
  const HeaderFacts header = HeaderFacts::of(stream);

  EXPECT_EQ(boot_and_judge(elf, BootRules(image.layout, header)).ending, Ending::kernel_entered);

  const Verdict short_kernel = boot_and_judge(elf, BootRules(image.layout, {header.properties, header.kernel_size / 2}));
  ASSERT_EQ(short_kernel.ending, Ending::rule_broken);
  EXPECT_NE(short_kernel.broken_rules.back().find("write at"), std::string::npos) << short_kernel.broken_rules.back();
  EXPECT_NE(short_kernel.broken_rules.back().find("in the kernel area beyond kernel_size"), std::string::npos);

  ImageLayout short_payload = image.layout;
  short_payload.payload_end -= 64;
  const Verdict early_end = boot_and_judge(elf, BootRules(short_payload, header));
  ASSERT_EQ(early_end.ending, Ending::rule_broken);
  EXPECT_NE(early_end.broken_rules.back().find("1-byte read at"), std::string::npos) << early_end.broken_rules.back();
}

}  // namespace
}  // namespace tavrine::reliability

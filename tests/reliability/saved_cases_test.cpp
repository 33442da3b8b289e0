// The streams with which the campaign once found a rule broken, kept in fixtures/ (each with a
// note of how it was found): the image tool must refuse each, or its boot must stay within the
// rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "campaign/campaign.h"
#include "campaign/case_image.h"
#include "host/input_file.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::reliability {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures_dir = TAVRINE_RELIABILITY_FIXTURES;

// The file names in fixtures/, not their paths: the parameter shows in the test's name.
std::vector<std::string> saved_streams() {
  std::vector<std::string> streams;
  for (const auto& entry : fs::directory_iterator(fixtures_dir)) {
    if (entry.path().extension() == ".lzma") streams.push_back(entry.path().filename().string());
  }
  std::sort(streams.begin(), streams.end());
  return streams;
}

class SavedCase : public ::testing::TestWithParam<std::string> {};

TEST_P(SavedCase, IsRefusedByTheToolOrBootsWithinTheRules) {
  const testing::ScratchDir work;
  const fs::path file = fixtures_dir / GetParam();
  const std::vector<uint8_t> stream = host::read_file(file);
  ASSERT_EQ(stream.size(), fs::file_size(file)) << "cannot read " << file;

  const MadeImage made = ImageTool(TAVRINE_IMAGE_TOOL).build(stream, work.path());
  if (!made.image) {
    EXPECT_NE(made.refusal.find("case.lzma: "), std::string::npos) << made.refusal;
  } else {
    const Verdict verdict = boot_and_judge(made.image->elf, BootRules(made.image->layout, HeaderFacts::of(stream)));
    std::string broken;
    for (const std::string& rule : verdict.broken_rules) broken += "\n  " + rule;
    EXPECT_NE(verdict.ending, Ending::rule_broken) << "a " << stream.size() << "-byte stream was built and broke:" << broken;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SavedCase, ::testing::ValuesIn(saved_streams()), [](const auto& info) {
  std::string name = fs::path(info.param).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
}  // namespace tavrine::reliability

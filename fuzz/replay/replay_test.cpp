// Replays a fuzz target's inputs as a regular test: its seed corpus, and every input it once
// failed on (fuzz/fixtures/TARGET/, each with a note of what it found). The target's own checks
// abort on a failure; under the sanitized build (CI's build-asan) its memory checks hold too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/seeds/seed_corpus.h"
#include "host/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

struct Input {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

std::vector<Input> inputs() {
  std::vector<Input> all;
  for (const auto& corpus : tavrine::fuzz::seed_corpora())
    if (corpus.target == FUZZ_TARGET_NAME)
      for (const auto& seed : corpus.seeds) all.push_back({"seed_" + seed.name, seed.bytes});
  const fs::path fixtures = fs::path(FUZZ_FIXTURE_DIR) / FUZZ_TARGET_NAME;
  if (fs::is_directory(fixtures)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fixtures))
      if (entry.path().extension() != ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) all.push_back({"fixture_" + file.filename().string(), tavrine::host::read_file(file)});
  }
  return all;
}

void PrintTo(const Input& input, std::ostream* os) { *os << input.name << " (" << input.bytes.size() << " bytes)"; }

class Replay : public testing::TestWithParam<Input> {};

TEST_P(Replay, PassesTheTargetsChecks) {
  const Input& input = GetParam();
  EXPECT_EQ(LLVMFuzzerTestOneInput(input.bytes.data(), input.bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Replay, testing::ValuesIn(inputs()), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace

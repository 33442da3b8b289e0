// The streams with which the campaign once found a rule broken, kept in fixtures/, each with a
// note of how it was found and what broke. A stream that a loader image can carry must boot within
// the rules. A stream shorter than the 13-byte header cannot be booted (the loader reads the header
// without a bound, and its note records the reads beyond the payload end): the image tool refuses
// it, even when told to allow bad streams, and writes nothing; and linked from the kit all the
// same, it still makes the break that its note records, so the judge keeps seeing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "host/input_file.h"
#include "host/loader_image.h"
#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "sim/simulator.h"
#include "campaign/campaign.h"
#include "campaign/case_image.h"
#include "tests/support/scratch_dir.h"
#include "tools/image_linker.h"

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

// The note beside a stream: "key: value" lines (found by, base, damage, broken).
std::map<std::string, std::string> read_note(const fs::path& stream) {
  const fs::path note = fs::path(stream).replace_extension(".txt");
  const std::vector<uint8_t> bytes = host::read_file(note);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

// What the note names as the first broken rule's area: "1-byte read at 0x8200271F (beyond the
// payload end) by ..." gives "beyond the payload end".
std::string first_broken_area(const std::string& broken) {
  const size_t open = broken.find('(');
  const size_t close = broken.find(')', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return broken.substr(open + 1, close - open - 1);
}

// Links the loader for the stream from the kit as tavrine-image would, without its checks, and
// boots the raw image at the kernel load address, as the boot firmware would the delivered file.
Verdict boot_despite_the_tool(std::span<const uint8_t> stream, const fs::path& work) {
  const fs::path stream_name = "forced.lzma";
  host::write_file_atomically(work / stream_name, stream);
  image::link_image(image::default_toolchain(), work, stream_name);
  const host::LoaderImage image = host::read_loader_image(work);
  const BootRules rules(ImageLayout::of(image), HeaderFacts::of(stream));
  sim::Simulator board(rules.board());
  board.load_raw(image.raw_image(), TAVRINE_KERNEL_LOAD_ADDRESS);
  return judge(board.run(), rules);
}

class SavedCase : public ::testing::TestWithParam<std::string> {};

TEST_P(SavedCase, IsRefusedByTheToolOrBootsWithinTheRules) {
  const testing::ScratchDir work;
  const fs::path file = fixtures_dir / GetParam();
  const std::vector<uint8_t> stream = host::read_file(file);
  const auto note = read_note(file);
  ASSERT_TRUE(note.contains("broken")) << file << " has no note of what broke";

  if (stream.size() < host::lzma_header_size) {
    const std::string reason = file.string() + ": is " + std::to_string(stream.size()) +
                               " bytes long, shorter than the 13-byte .lzma header";
    for (const bool allow_bad_stream : {false, true}) {
      SCOPED_TRACE(allow_bad_stream ? "with --allow-bad-stream" : "as it is");
      std::vector<std::string> arguments = {"--stream", file.string(), "-o", (work / "out").string()};
      if (allow_bad_stream) arguments.insert(arguments.begin(), "--allow-bad-stream");
      const host::ProgramResult result = host::run_program({.program = TAVRINE_IMAGE_TOOL, .arguments = arguments});
      EXPECT_EQ(result.outcome(), "exit status 1");
      EXPECT_NE(result.errors.find(reason), std::string::npos) << result.errors;
      EXPECT_FALSE(fs::exists(work / "out")) << "a refused stream leaves nothing behind";
    }

    const Verdict verdict = boot_despite_the_tool(stream, work.path());
    ASSERT_EQ(verdict.ending, Ending::rule_broken) << "the stream no longer breaks a rule: its note is out of date";
    const std::string area = first_broken_area(note.at("broken"));
    ASSERT_FALSE(area.empty()) << note.at("broken");
    std::string broken;
    for (const std::string& rule : verdict.broken_rules) broken += "\n  " + rule;
    EXPECT_NE(broken.find("(" + area + ")"), std::string::npos) << "expected a break " << area << ", got:" << broken;
    return;
  }

  const MadeImage made = ImageTool(TAVRINE_IMAGE_TOOL).build(stream, work.path());
  ASSERT_TRUE(made.image) << "a stream the loader can carry is refused: " << made.refusal;
  const Verdict verdict = boot_and_judge(made.image->elf, BootRules(made.image->layout, HeaderFacts::of(stream)));
  std::string broken;
  for (const std::string& rule : verdict.broken_rules) broken += "\n  " + rule;
  EXPECT_NE(verdict.ending, Ending::rule_broken) << "a " << stream.size() << "-byte stream was built and broke:" << broken;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SavedCase, ::testing::ValuesIn(saved_streams()), [](const auto& info) {
  std::string name = fs::path(info.param).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
}  // namespace tavrine::reliability

// The host steps that build the sample kernel: the filler, sealing, and the two tools' refusals.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/input_file.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "samples/crc32.h"
#include "samples/padding.h"
#include "samples/sample_image.h"
#include "samples/seal.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::sample {
namespace {

// Program bytes followed by the placeholder word, as the link leaves them.
std::vector<std::uint8_t> unsealed_image(std::vector<std::uint8_t> program) {
  // The word goes in low byte first, the order in which stored_checksum reads it back, so
  // seal_image recognises the placeholder.
  for (int i = 0; i < SAMPLE_CHECKSUM_SIZE; ++i)
    program.push_back(
        static_cast<std::uint8_t>(std::uint32_t{SAMPLE_CHECKSUM_PLACEHOLDER} >> (8 * i)));
  return program;
}

TEST(SealImage, StoresTheChecksumOfTheBytesBeforeTheLastWord) {
  std::vector<std::uint8_t> image = unsealed_image({0x08, 0x00, 0xE0, 0x03, 'a', 'b', 'c', 0});
  // Sealing works in place, so the program bytes are copied first for the comparison below.
  const std::vector<std::uint8_t> program(image.begin(), image.end() - 4);
  seal_image(image);
  EXPECT_EQ(stored_checksum(image), crc32(program.data(), program.size()));
  EXPECT_TRUE(std::equal(program.begin(), program.end(), image.begin())) << "program bytes changed";
}

// Each case must stop at a particular check of seal_image. The empty image passes the whole-words
// test, as 0 % 4 is 0, and fails as too short; the partial word has 6 + 4 = 10 bytes, and 10 % 4
// is 2. Without a placeholder, the last bytes 5, 6, 7, 8 read as 0x08070605.
TEST(SealImage, RefusesWhatIsNotAnUnsealedImageAndLeavesItUnchanged) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> image;
    const char* reason;
  };
  std::vector<std::uint8_t> sealed = unsealed_image({1, 2, 3, 4});
  seal_image(sealed);
  const Case cases[] = {
      {"empty", {}, "too short"},
      {"checksum word only", unsealed_image({}), "too short"},
      {"partial word", unsealed_image({1, 2, 3, 4, 5, 6}), "not a whole number of 32-bit words"},
      {"no placeholder", {1, 2, 3, 4, 5, 6, 7, 8}, "ends in 0x08070605"},
      {"sealed already", sealed, "not an unsealed sample kernel image"},
  };
  for (const Case& test : cases) {
    // The copy is what gets sealed, so that test.image still holds the original for the unchanged
    // check.
    std::vector<std::uint8_t> image = test.image;
    try {
      seal_image(image);
      ADD_FAILURE() << test.name << ": accepted";
    } catch (const SealError& error) {
      EXPECT_NE(std::string(error.what()).find(test.reason), std::string::npos)
          << test.name << ": " << error.what();
    }
    EXPECT_EQ(image, test.image) << test.name << ": changed";
  }
}

// Besides the empty request, the sizes step just under, onto and just over 64. Comparing two calls
// catches any filler that depends on state left by the first.
TEST(Padding, HasExactlyTheRequestedSizeAndIsTheSameEveryTime) {
  for (std::size_t size : {0u, 1u, 63u, 64u, 65u, 4097u, 49152u}) {
    const std::vector<std::uint8_t> padding = make_padding(size);
    EXPECT_EQ(padding.size(), size);
    EXPECT_EQ(padding, make_padding(size)) << size;
  }
}

// What a run of a tool gave: its exit code and what it wrote to stderr.
struct ToolRun {
  // -1 when the shell did not exit normally.
  int exit_code;
  std::string errors;
};

class SampleTools : public ::testing::Test {
 protected:
  std::filesystem::path path(const std::string& name) const { return scratch_ / name; }

  // Runs the tool, its stderr captured.
  ToolRun run(const std::string& tool, const std::vector<std::string>& arguments) const {
    const host::ProgramResult result = host::run_program({.program = tool, .arguments = arguments});
    return {result.exit_status.value_or(-1), result.errors};
  }

  testing::ScratchDir scratch_;
};

TEST_F(SampleTools, SealWritesTheSealedImageAndItsChecksumWord) {
  host::write_file_atomically(path("in.bin"), unsealed_image({0, 0, 0, 0, 0x10, 0x20, 0x30, 0x40}));
  const ToolRun result = run(SAMPLE_SEAL_TOOL, {path("in.bin"), path("out.bin"), path("word.bin")});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const std::vector<std::uint8_t> sealed = host::read_file(path("out.bin"));
  EXPECT_EQ(stored_checksum(sealed), image_checksum(sealed));
  EXPECT_EQ(host::read_file(path("word.bin")),
            std::vector<std::uint8_t>(sealed.end() - 4, sealed.end()));
}

TEST_F(SampleTools, SealRefusalNamesTheFileAndLeavesNoOutput) {
  host::write_file_atomically(path("wrong.bin"), std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
  host::write_file_atomically(path("good.bin"), unsealed_image({1, 2, 3, 4}));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
    std::string mentions;
  };
  const std::string missing_dir = path("missing").string();
  const Case cases[] = {
      {"missing input",
       {path("absent.bin"), path("out.bin"), path("word.bin")},
       1,
       path("absent.bin")},
      {"directory input",
       {scratch_.path(), path("out.bin"), path("word.bin")},
       1,
       "is a directory"},
      {"not an unsealed image",
       {path("wrong.bin"), path("out.bin"), path("word.bin")},
       1,
       path("wrong.bin")},
      {"unwritable word",
       {path("good.bin"), path("out.bin"), missing_dir + "/word.bin"},
       1,
       missing_dir},
      {"too few arguments", {path("good.bin"), path("out.bin")}, 2, "usage:"},
  };
  for (const Case& test : cases) {
    const ToolRun result = run(SAMPLE_SEAL_TOOL, test.arguments);
    EXPECT_EQ(result.exit_code, test.exit_code) << test.name;
    EXPECT_NE(result.errors.find(test.mentions), std::string::npos)
        << test.name << ": " << result.errors;
    EXPECT_FALSE(std::filesystem::exists(path("out.bin"))) << test.name;
    EXPECT_FALSE(std::filesystem::exists(path("word.bin"))) << test.name;
  }
}

TEST_F(SampleTools, PaddingWritesTheFillerAndRefusesABadSize) {
  ASSERT_EQ(run(SAMPLE_PADDING_TOOL, {"100", path("padding.bin")}).exit_code, 0);
  EXPECT_EQ(host::read_file(path("padding.bin")), make_padding(100));

  for (const char* size : {"", "12k", "-1", "0x10", "99999999999999999999", "33550337"}) {
    const ToolRun result = run(SAMPLE_PADDING_TOOL, {size, path("bad.bin")});
    EXPECT_EQ(result.exit_code, 2) << '"' << size << '"';
    EXPECT_NE(result.errors.find("SIZE"), std::string::npos) << result.errors;
    EXPECT_FALSE(std::filesystem::exists(path("bad.bin"))) << '"' << size << '"';
  }
}

}  // namespace
}  // namespace tavrine::sample

// All-or-nothing output: files appear only on commit, and a run that fails after staging leaves
// the output directory as it found it.
#include "tools/staged_output.h"

#include <gtest/gtest.h>

#include "host/input_file.h"
#include "host/output_file.h"
#include "tests/image/test_support.h"
#include "tools/image_builder.h"
#include "tools/image_error.h"

namespace tavrine::image {
namespace {

using testing::Bytes;
using testing::directory_entries;
using testing::ScratchDir;

TEST(StagedOutput, CommitMovesTheFilesInAndReplacesOldOnes) {
  ScratchDir scratch;
  std::filesystem::create_directory(scratch / "out");
  host::write_file_atomically(scratch / "out" / "a", Bytes{'o', 'l', 'd'});
  host::write_file_atomically(scratch / "out" / "unrelated", Bytes{1});
  {
    StagedOutput output(scratch / "out");
    output.write("a", Bytes{'n', 'e', 'w'});
    output.write("b", Bytes{2});
    EXPECT_EQ(host::read_file(scratch / "out" / "a"), (Bytes{'o', 'l', 'd'}));
    output.commit({"a", "b"});
  }
  auto entries = directory_entries(scratch / "out");
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"a", "b", "unrelated"}));
  EXPECT_EQ(host::read_file(scratch / "out" / "a"), (Bytes{'n', 'e', 'w'}));
}

// Both outputs are destroyed uncommitted at the end of the block. The directory that existed
// before must stay, but empty, while "new" must go along with the "deeper" created below it.
TEST(StagedOutput, WithoutCommitNothingRemains) {
  ScratchDir scratch;
  std::filesystem::create_directory(scratch / "existing");
  {
    StagedOutput into_existing(scratch / "existing");
    StagedOutput into_new(scratch / "new" / "deeper");
    into_existing.write("loader.elf", Bytes(10));
    into_new.write("loader.elf", Bytes(10));
    // Without this, the last check would also pass if the directory had never been created.
    EXPECT_TRUE(std::filesystem::exists(scratch / "new" / "deeper"));
  }
  EXPECT_TRUE(directory_entries(scratch / "existing").empty());
  EXPECT_FALSE(std::filesystem::exists(scratch / "new"));
}

TEST(StagedOutput, RefusesAFileAsOutputDirectory) {
  ScratchDir scratch;
  host::write_file_atomically(scratch / "file", Bytes{1});
  EXPECT_THROW(StagedOutput(scratch / "file"), ImageError);
  EXPECT_THROW(StagedOutput(scratch / "file" / "below"), ImageError);
  EXPECT_EQ(host::read_file(scratch / "file"), Bytes{1});
}

// A run that gets as far as linking and fails there: the old outputs stay as they were.
TEST(StagedOutput, FailedLinkLeavesOldOutputsUntouched) {
  ScratchDir scratch;
  host::write_file_atomically(scratch / "kernel", testing::kernel_like_bytes(5000));
  std::filesystem::create_directory(scratch / "out");
  for (const char* name : {"loader.elf", "loader.bin", "loader.debug.elf"})
    host::write_file_atomically(scratch / "out" / name, Bytes{'o', 'l', 'd'});

  Options options;
  options.input = scratch / "kernel";
  options.output_dir = scratch / "out";
  Toolchain toolchain = testing::broken_toolchain(scratch / "kit");
  try {
    build_image(options, toolchain, {});
    FAIL() << "linked with a broken kit";
  } catch (const ImageError& error) {
    std::string message = error.what();
    EXPECT_TRUE(message.starts_with(toolchain.ld.string() + ": linking the loader image"))
        << message;
  }
  auto entries = directory_entries(scratch / "out");
  EXPECT_EQ(entries.size(), 3u);
  for (const auto& name : entries)
    EXPECT_EQ(host::read_file(scratch / "out" / name), (Bytes{'o', 'l', 'd'})) << name;
}

}  // namespace
}  // namespace tavrine::image

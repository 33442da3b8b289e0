// The output folder that -o names, when it is not a plain folder: a link that leads nowhere, into
// a loop or to a file is refused by what it is and left as it was; a link to a folder is
// followed, as other tools do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "host/input_file.h"
#include "host/output_file.h"
#include "tests/image/test_support.h"
#include "tests/image/tool_runs.h"

namespace tavrine::image {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

struct HostileOutput {
  std::string name;
  std::vector<std::pair<std::string, std::string>> links;  // name, target
  std::string output_dir;
  std::string message;
};

// Shown in test listings by its name.
void PrintTo(const HostileOutput& value, std::ostream* out) { *out << value.name; }

const HostileOutput hostile_outputs[] = {
    {"dangling_link",
     {{"out", "no/such/dir"}},
     "out",
     "out: a symbolic link to no/such/dir, which does not exist"},
    {"below_a_dangling_link",
     {{"out", "no/such/dir"}},
     "out/sub/deeper",
     "out/sub/deeper: out is a symbolic link to no/such/dir, which does not exist"},
    {"chain_of_links_to_nothing",
     {{"out", "middle"}, {"middle", "nothing"}},
     "out",
     "out: a symbolic link to middle, which leads to nothing, which does not exist"},
    {"loop_of_links",
     {{"out", "other"}, {"other", "out"}},
     "out",
     "out: a symbolic link to other, in a loop of symbolic links"},
    {"link_to_itself",
     {{"out", "out"}},
     "out",
     "out: a symbolic link to out, in a loop of symbolic links"},
    {"below_a_loop",
     {{"out", "other"}, {"other", "out"}},
     "out/sub",
     "out/sub: out is a symbolic link to other, in a loop of symbolic links"},
    {"link_to_a_file",
     {{"out", "file"}},
     "out",
     "out: a symbolic link to file, which is not a directory"},
};

class HostileOutputTest : public ::testing::TestWithParam<HostileOutput> {};

INSTANTIATE_TEST_SUITE_P(Paths, HostileOutputTest, ::testing::ValuesIn(hostile_outputs),
                         [](const auto& info) { return info.param.name; });

TEST_P(HostileOutputTest, IsRefusedByWhatItIsAndLeftAlone) {
  ScratchDir scratch;
  host::write_file_atomically(scratch / "kernel.bin", testing::kernel_like_bytes(3000));
  host::write_file_atomically(scratch / "file", "a file\n");
  for (const auto& [name, target] : GetParam().links) fs::create_symlink(target, scratch / name);
  // Any kit will do: the output is refused before the kit is used.
  const Toolchain kit = testing::broken_toolchain(scratch / "kit");
  auto before = testing::directory_entries(scratch.path());
  std::sort(before.begin(), before.end());

  const testing::ToolRun run =
      testing::run_tool({"kernel.bin", "-o", GetParam().output_dir}, scratch.path(),
                        {"TAVRINE_LOADER_KIT=" + kit.kit_dir.string()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "tavrine-image: " + GetParam().message + "\n");

  auto after = testing::directory_entries(scratch.path());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << "nothing made, nothing removed";
  for (const auto& [name, target] : GetParam().links) {
    ASSERT_TRUE(fs::is_symlink(scratch / name)) << name;
    EXPECT_EQ(fs::read_symlink(scratch / name), target) << name;
  }
  EXPECT_EQ(host::read_file(scratch / "file"),
            testing::Bytes({'a', ' ', 'f', 'i', 'l', 'e', '\n'}));
}

TEST(OutputDir, ALinkToAFolderIsFollowed) {
  testing::real_toolchain();  // a kit that lacks a file fails the test, naming the kit
  ScratchDir scratch;
  host::write_file_atomically(scratch / "kernel.bin", testing::kernel_like_bytes(3000));
  fs::create_directory(scratch / "folder");
  fs::create_symlink("folder", scratch / "out");

  for (const char* output_dir : {"out", "out/new/deeper"}) {
    const testing::ToolRun run =
        testing::run_tool({"kernel.bin", "-o", output_dir}, scratch.path());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    auto entries = testing::directory_entries(scratch / output_dir);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"loader.bin", "loader.debug.elf", "loader.elf"}))
        << output_dir;
  }
  EXPECT_TRUE(fs::is_symlink(scratch / "out"));
  EXPECT_TRUE(fs::exists(scratch / "folder" / "loader.elf"));
  EXPECT_TRUE(fs::exists(scratch / "folder" / "new" / "deeper" / "loader.elf"));
}

}  // namespace
}  // namespace tavrine::image

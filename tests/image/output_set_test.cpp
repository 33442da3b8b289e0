// The three outputs are replaced as one set, however a run ends and wherever: a run killed at any
// step leaves the old set or the new one whole, or a commit folder from which the next run into
// the folder finishes the new one; an interrupted run takes away only what it made; a
// destination that is not a regular file is refused before anything is replaced; and what a run
// that is still alive has staged is left to it. Runs are caught at their steps through the
// tool's stop hook (tools/test_stops.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
using testing::StoppedTool;

const std::vector<std::string> output_names = {"loader.debug.elf", "loader.bin", "loader.elf"};

class OutputSetTest : public ::testing::Test {
 protected:
  // Three kernels, and the sets that the first two build, each in a folder of its own.
  void SetUp() override {
    testing::real_toolchain();  // a kit that lacks a file fails the test, naming the kit
    std::uint32_t seed = 1;
    for (const char* kernel : {"a.bin", "b.bin", "c.bin"})
      host::write_file_atomically(scratch / kernel, testing::kernel_like_bytes(40000, seed++));
    build("a.bin", "set-a");
    build("b.bin", "set-b");
    broken_kit = testing::broken_toolchain(scratch / "broken-kit").kit_dir;
  }

  void build(const std::string& kernel, const std::string& dir) {
    const testing::ToolRun run = testing::run_tool({kernel, "-o", dir}, scratch.path());
    ASSERT_EQ(run.exit_status, 0) << run.output;
  }

  host::ProgramRequest request(const std::string& kernel, const std::string& dir) const {
    return testing::tool_request({kernel, "-o", dir}, scratch.path());
  }

  // A copy of a built set in `dir`.
  void place_set(const std::string& set, const std::string& dir) const {
    fs::create_directories(scratch / dir);
    for (const std::string& name : output_names)
      fs::copy_file(scratch / set / name, scratch / dir / name,
                    fs::copy_options::overwrite_existing);
  }

  // "set-a" or "set-b" when `dir` holds that whole set; "incomplete" when an output is missing,
  // "mixed" otherwise.
  std::string set_in(const std::string& dir) const {
    for (const std::string& name : output_names)
      if (!fs::is_regular_file(scratch / dir / name)) return "incomplete";
    for (const char* set : {"set-a", "set-b"}) {
      const bool whole =
          std::all_of(output_names.begin(), output_names.end(), [&](const auto& name) {
            return host::read_file(scratch / dir / name) == host::read_file(scratch / set / name);
          });
      if (whole) return set;
    }
    return "mixed";
  }

  // What `dir` holds besides the three outputs.
  std::vector<std::string> leftovers(const std::string& dir) const {
    std::vector<std::string> names;
    for (const std::string& name : testing::directory_entries(scratch / dir))
      if (std::find(output_names.begin(), output_names.end(), name) == output_names.end())
        names.push_back(name);
    return names;
  }

  // A run into `dir` that packs the third kernel and fails at its link: it does what every run
  // does on entering the folder, and nothing more.
  testing::ToolRun next_run_into(const std::string& dir) const {
    const testing::ToolRun run = testing::run_tool({"c.bin", "-o", dir}, scratch.path(),
                                                   {"TAVRINE_LOADER_KIT=" + broken_kit.string()});
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find("linking the loader image"), std::string::npos) << run.output;
    return run;
  }

  testing::ScratchDir scratch;
  fs::path broken_kit;
};

struct KillCase {
  std::string step;
  std::string set_left;         // what the killed run leaves in the folder
  std::string leftover_prefix;  // of the one folder it leaves beside it, if any
  std::string set_after;        // what the folder holds once the next run has been there
};

// Shown in test listings by its step.
void PrintTo(const KillCase& value, std::ostream* out) { *out << value.step; }

constexpr const char* staging = ".tavrine-image-staging-";
constexpr const char* commit = ".tavrine-image-complete-";

const KillCase kill_cases[] = {
    {"packing", "set-a", "", "set-a"},
    {"packed", "set-a", "", "set-a"},
    {"staged", "set-a", staging, "set-a"},
    {"linked", "set-a", staging, "set-a"},
    {"flushed", "set-a", staging, "set-a"},
    {"committed", "set-a", commit, "set-b"},
    {"renamed-loader.debug.elf", "mixed", commit, "set-b"},
    {"renamed-loader.bin", "mixed", commit, "set-b"},
    {"renamed-loader.elf", "set-b", commit, "set-b"},
};

class KilledRunTest : public OutputSetTest, public ::testing::WithParamInterface<KillCase> {};

INSTANTIATE_TEST_SUITE_P(Steps, KilledRunTest, ::testing::ValuesIn(kill_cases),
                         [](const auto& info) {
                           std::string name = info.param.step;
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                               '_');
                           return name;
                         });

TEST_P(KilledRunTest, LeavesAWholeSetOrOneTheNextRunFinishes) {
  const KillCase& c = GetParam();
  place_set("set-a", "out");
  {
    StoppedTool tool(c.step, request("b.bin", "out"));
    ASSERT_TRUE(tool.stopped());
    EXPECT_EQ(tool.kill().signal, SIGKILL);
  }
  EXPECT_EQ(set_in("out"), c.set_left);
  const std::vector<std::string> left = leftovers("out");
  if (c.leftover_prefix.empty()) {
    EXPECT_TRUE(left.empty()) << left.front();
  } else {
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.front().starts_with(c.leftover_prefix)) << left.front();
  }

  next_run_into("out");
  EXPECT_EQ(set_in("out"), c.set_after);
  EXPECT_EQ(leftovers("out"), std::vector<std::string>{}) << "what the killed run left is gone";
}

// Packing is done in memory: until it ends there is nothing on disk, neither the output folder
// nor anything in it.
TEST_F(OutputSetTest, KilledBeforeAnythingIsMadeLeavesNothing) {
  for (const char* step : {"packing", "packed"}) {
    StoppedTool tool(step, request("b.bin", "out/deeper"));
    ASSERT_TRUE(tool.stopped());
    EXPECT_FALSE(fs::exists(scratch / "out")) << step;
    EXPECT_EQ(tool.kill().signal, SIGKILL);
    EXPECT_FALSE(fs::exists(scratch / "out")) << step;
  }
}

struct Obstacle {
  std::string name;
  // Puts it at the path; returns false where this system does not allow it.
  std::function<bool(const fs::path&)> make;
  std::string kind;  // as the refusal says it
  std::function<bool(const fs::path&)> still_there;
};

bool is_of_type(const fs::path& path, mode_t type) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == type;
}

const Obstacle obstacles[] = {
    {"directory",
     [](const fs::path& at) {
       fs::create_directory(at);
       host::write_file_atomically(at / "kept", "kept\n");
       return true;
     },
     "a directory", [](const fs::path& at) { return fs::exists(at / "kept"); }},
    {"link_to_a_file",
     [](const fs::path& at) {
       host::write_file_atomically(at.parent_path().parent_path() / "target", "target\n");
       fs::create_symlink("../target", at);
       return true;
     },
     "a symbolic link to ../target",
     [](const fs::path& at) {
       return fs::is_symlink(at) &&
              host::read_file(at) == testing::Bytes{'t', 'a', 'r', 'g', 'e', 't', '\n'};
     }},
    {"dangling_link",
     [](const fs::path& at) {
       fs::create_symlink("nowhere", at);
       return true;
     },
     "a symbolic link to nowhere", [](const fs::path& at) { return fs::is_symlink(at); }},
    {"fifo", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }, "a FIFO",
     [](const fs::path& at) { return is_of_type(at, S_IFIFO); }},
    {"device",
     [](const fs::path& at) { return ::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0; },
     "a device", [](const fs::path& at) { return is_of_type(at, S_IFCHR); }},
};

struct BlockedOutput {
  std::string output;
  Obstacle obstacle;
};

void PrintTo(const BlockedOutput& value, std::ostream* out) {
  *out << value.output << " " << value.obstacle.name;
}

std::vector<BlockedOutput> blocked_outputs() {
  std::vector<BlockedOutput> cases;
  for (const std::string& output : output_names)
    for (const Obstacle& obstacle : obstacles) cases.push_back({output, obstacle});
  return cases;
}

class BlockedOutputTest : public OutputSetTest,
                          public ::testing::WithParamInterface<BlockedOutput> {};

INSTANTIATE_TEST_SUITE_P(Destinations, BlockedOutputTest, ::testing::ValuesIn(blocked_outputs()),
                         [](const auto& info) {
                           std::string name = info.param.output + "_" + info.param.obstacle.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST_P(BlockedOutputTest, IsRefusedByNameBeforeAnythingIsReplaced) {
  const auto& [output, obstacle] = GetParam();
  place_set("set-a", "out");
  fs::remove(scratch / "out" / output);
  if (!obstacle.make(scratch / "out" / output))
    GTEST_SKIP() << "cannot make " << obstacle.kind << " here";

  const testing::ToolRun run = testing::run_tool({"b.bin", "-o", "out"}, scratch.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "tavrine-image: out/" + output + ": is " + obstacle.kind +
                            ", not a regular file that tavrine-image may replace: nothing was "
                            "replaced\n");
  for (const std::string& name : output_names) {
    if (name == output) continue;
    EXPECT_EQ(host::read_file(scratch / "out" / name), host::read_file(scratch / "set-a" / name))
        << name;
  }
  EXPECT_TRUE(obstacle.still_there(scratch / "out" / output));
  EXPECT_EQ(leftovers("out"), std::vector<std::string>{});
}

// The destinations are checked again just before the first rename, and what has come in the way
// since the run began is refused there all the same.
TEST_F(OutputSetTest, ADestinationBlockedWhileTheRunGoesOnIsRefusedBeforeAnythingIsReplaced) {
  place_set("set-a", "out");
  StoppedTool tool("linked", request("b.bin", "out"));
  ASSERT_TRUE(tool.stopped());
  fs::remove(scratch / "out" / "loader.bin");
  fs::create_directory(scratch / "out" / "loader.bin");

  const host::ProgramResult result = tool.resume();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output,
            "tavrine-image: out/loader.bin: is a directory, not a regular file that tavrine-image "
            "may replace: nothing was replaced\n");
  for (const char* name : {"loader.debug.elf", "loader.elf"})
    EXPECT_EQ(host::read_file(scratch / "out" / name), host::read_file(scratch / "set-a" / name))
        << name;
  EXPECT_TRUE(fs::is_directory(scratch / "out" / "loader.bin"));
  EXPECT_EQ(leftovers("out"), std::vector<std::string>{});
}

class InterruptedRunTest : public OutputSetTest, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRunTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Interrupted once every output is staged, a run removes its staging folder and the folders it
// made for the output, and ends by the signal.
TEST_P(InterruptedRunTest, RemovesOnlyWhatItMade) {
  place_set("set-a", "existing");
  for (const char* dir : {"new/deeper", "existing"}) {
    StoppedTool tool("linked", request("b.bin", dir));
    ASSERT_TRUE(tool.stopped());
    tool.send_signal(GetParam());
    EXPECT_EQ(tool.resume().signal, GetParam()) << dir;
  }
  EXPECT_FALSE(fs::exists(scratch / "new"));
  EXPECT_EQ(set_in("existing"), "set-a");
  EXPECT_EQ(leftovers("existing"), std::vector<std::string>{});
}

// A run that made the output folder and is interrupted takes it back only while nothing else is
// in it: here another run has put its whole set there meanwhile.
TEST_P(InterruptedRunTest, KeepsWhatAnotherRunPutInTheFolderItMade) {
  StoppedTool tool("staged", request("b.bin", "out/deeper"));
  ASSERT_TRUE(tool.stopped());
  build("a.bin", "out/deeper");
  tool.send_signal(GetParam());
  EXPECT_EQ(tool.resume().signal, GetParam());
  EXPECT_EQ(set_in("out/deeper"), "set-a");
  EXPECT_EQ(leftovers("out/deeper"), std::vector<std::string>{});
}

// Another run into the folder leaves a live run's staging folder alone, and the live run goes on
// to put its set in place.
TEST_F(OutputSetTest, ALiveRunsStagingFolderIsLeftToIt) {
  place_set("set-a", "out");
  StoppedTool tool("staged", request("b.bin", "out"));
  ASSERT_TRUE(tool.stopped());
  next_run_into("out");
  ASSERT_EQ(leftovers("out").size(), 1u);
  EXPECT_TRUE(leftovers("out").front().starts_with(staging));

  const host::ProgramResult result = tool.resume();
  EXPECT_TRUE(result.succeeded()) << result.output;
  EXPECT_EQ(set_in("out"), "set-b");
  EXPECT_EQ(leftovers("out"), std::vector<std::string>{});
}

// A run that was already past its start when another was killed half-way through its renames
// finishes that set before it puts its own in place, so that its own stays whole afterwards.
TEST_F(OutputSetTest, ASetLeftHalfDoneIsFinishedBeforeTheNextSetIsPutInPlace) {
  StoppedTool later("staged", request("a.bin", "out"));
  ASSERT_TRUE(later.stopped());
  {
    StoppedTool killed("renamed-loader.debug.elf", request("b.bin", "out"));
    ASSERT_TRUE(killed.stopped());
    EXPECT_EQ(killed.kill().signal, SIGKILL);
  }
  const host::ProgramResult result = later.resume();
  EXPECT_TRUE(result.succeeded()) << result.output;
  EXPECT_EQ(set_in("out"), "set-a");
  EXPECT_EQ(leftovers("out"), std::vector<std::string>{});
}

// Leftovers made by hand: a staging folder counts as its owner's for as long as the lock on its
// lock file is held, by whatever process; one whose lock is free or missing is removed; a file
// or a link of such a name is not the tool's and stays.
TEST_F(OutputSetTest, AStagingFolderGoesOnlyWhenItsLockIsFree) {
  fs::create_directories(scratch / "out");
  fs::create_directory(scratch / "precious");
  host::write_file_atomically(scratch / "precious" / "file", "precious\n");
  auto staging_folder = [&](const std::string& name, bool with_lock) {
    const fs::path folder = scratch / "out" / (staging + name);
    fs::create_directory(folder);
    host::write_file_atomically(folder / "payload.lzma", "staged\n");
    if (with_lock) host::write_file_atomically(folder / "owner.lock", "");
    return folder;
  };
  const fs::path held = staging_folder("held", true);
  staging_folder("freed", true);
  staging_folder("unlocked", false);
  fs::create_directory_symlink("../precious", scratch / "out" / (std::string(staging) + "link"));
  host::write_file_atomically(scratch / "out" / (std::string(staging) + "file"), "a file\n");
  const int lock = ::open((held / "owner.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  next_run_into("out");
  ::close(lock);
  auto left = leftovers("out");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{std::string(staging) + "file", std::string(staging) + "held",
                                      std::string(staging) + "link"}));
  EXPECT_TRUE(fs::exists(held / "payload.lzma"));
  EXPECT_TRUE(fs::exists(scratch / "precious" / "file"));
}

// A commit folder left by hand, as a run killed after its first rename leaves it: the next run
// moves the rest of the set into place; one whose lock is held is still being committed, and
// stays.
TEST_F(OutputSetTest, ACommitFolderIsFinishedWhenItsLockIsFree) {
  place_set("set-a", "out");
  const fs::path folder = scratch / "out" / (std::string(commit) + "ended");
  fs::create_directory(folder);
  host::write_file_atomically(folder / "owner.lock", "");
  fs::copy_file(scratch / "set-b" / "loader.debug.elf", scratch / "out" / "loader.debug.elf",
                fs::copy_options::overwrite_existing);
  for (const char* name : {"loader.bin", "loader.elf"})
    fs::copy_file(scratch / "set-b" / name, folder / name);

  place_set("set-a", "busy");
  const fs::path busy = scratch / "busy" / (std::string(commit) + "live");
  fs::create_directory(busy);
  host::write_file_atomically(busy / "owner.lock", "");
  fs::copy_file(scratch / "set-b" / "loader.bin", busy / "loader.bin");
  const int lock = ::open((busy / "owner.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  next_run_into("out");
  next_run_into("busy");
  ::close(lock);
  EXPECT_EQ(set_in("out"), "set-b");
  EXPECT_EQ(leftovers("out"), std::vector<std::string>{});
  EXPECT_EQ(set_in("busy"), "set-a");
  EXPECT_EQ(leftovers("busy"), std::vector<std::string>{std::string(commit) + "live"});
}

}  // namespace
}  // namespace tavrine::image

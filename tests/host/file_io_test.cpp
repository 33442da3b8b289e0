// Whole-file reading and writing: only regular files are read, and a write is all or nothing
// and never disturbs a file it was not asked to write.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/error.h"
#include "host/input_file.h"
#include "host/output_file.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::host {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A string_view made from a literal leaves out the closing zero byte, so "contents" gives 8 bytes.
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string text_of(const fs::path& file) {
  const Bytes bytes = read_file(file);
  return {bytes.begin(), bytes.end()};
}

// Runs the action and returns the message of the FileError it throws. An action that succeeds
// gives a text no expected message equals, so the comparison fails; an exception of another type
// is not caught and fails the test itself.
std::string refusal(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileError& error) {
    return error.what();
  }
  return "(no refusal)";
}

TEST(InputFile, ReadsARegularFileWhoseSizeIsKnownFirst) {
  testing::ScratchDir scratch;
  write_file_atomically(scratch / "file", "contents");
  // The file is opened once, and both the size and the contents are then asked of this same
  // object.
  const InputFile input(scratch / "file");
  EXPECT_EQ(input.size(), 8u);
  EXPECT_EQ(input.read_all(), bytes_of("contents"));
}

// Enough of a file to tell what it is, even when it is too large to read whole.
TEST(InputFile, ReadsTheStartOfAFile) {
  testing::ScratchDir scratch;
  write_file_atomically(scratch / "file", "contents");
  const InputFile input(scratch / "file");
  EXPECT_EQ(input.read_start(3), bytes_of("con"));
  EXPECT_EQ(input.read_start(8), bytes_of("contents"));
  // A count past the end is cut to the 8 bytes there are; it is neither refused nor padded.
  EXPECT_EQ(input.read_start(100), bytes_of("contents"));
  EXPECT_TRUE(input.read_start(0).empty());
  EXPECT_EQ(input.read_all(), bytes_of("contents")) << "reading the start moves nothing";
}

// A caller that words the refusal itself takes the reason alone.
TEST(FileError, GivesTheReasonWithoutTheFileName) {
  testing::ScratchDir scratch;
  // The exception is caught here and not through refusal(), which keeps only what(), because the
  // reason is also wanted by itself.
  try {
    read_file(scratch.path());
    FAIL() << "read a directory";
  } catch (const FileError& error) {
    EXPECT_EQ(error.reason(), "is a directory, not a file");
    EXPECT_EQ(error.what(), scratch.path().string() + ": " + error.reason());
  }
}

TEST(InputFile, RefusesWhatIsNotARegularReadableFile) {
  testing::ScratchDir scratch;
  // Opening a FIFO for reading normally waits until some process opens it for writing. None does
  // here, so a reader that used a plain blocking open would hang instead of refusing.
  ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
  fs::create_directory(scratch / "dir");
  // Each path is turned down for its kind or its absence, not for its contents. /dev/zero opens
  // without trouble but has no end, so trying to read it whole would never finish.
  const struct {
    fs::path path;
    std::string reason;
  } cases[] = {
      {scratch / "missing", "cannot open: No such file or directory"},
      {scratch / "dir", "is a directory, not a file"},
      {scratch / "fifo", "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal([&] { read_file(c.path); }), c.path.string() + ": " + c.reason);
}

TEST(InputFile, ReadsAKernelFileToItsEnd) {
  // Files under /proc generally report a size of zero, so their text can only be had by reading
  // until the end, not by asking for the size first.
  const std::string status = read_kernel_file("/proc/self/status");
  EXPECT_TRUE(status.starts_with("Name:")) << status;
  EXPECT_NE(status.find("\nPid:"), std::string::npos) << status;
  // The optional second argument caps how many bytes are returned: the first 5 are "Name:".
  EXPECT_EQ(read_kernel_file("/proc/self/status", 5), "Name:");
  EXPECT_EQ(refusal([] { read_kernel_file("/proc/no-such-entry"); }),
            "/proc/no-such-entry: cannot open: No such file or directory");
}

TEST(OutputFile, CreatesAndReplacesKeepingTheModeAndNothingElseInTheFolder) {
  testing::ScratchDir scratch;
  write_file_atomically(scratch / "out", "first");
  EXPECT_EQ(text_of(scratch / "out"), "first");
  // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
  // replacement that did not carry the old mode over would show below.
  fs::permissions(scratch / "out", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  write_file_atomically(scratch / "out", "second");
  EXPECT_EQ(text_of(scratch / "out"), "second");
  EXPECT_EQ(fs::status(scratch / "out").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // One entry means the output alone: a temporary file left by either write would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
}

TEST(OutputFile, NeverTouchesAUsersFileOfALikelyTemporaryName) {
  testing::ScratchDir scratch;
  // Names a writer might pick for its temporary file. If the write of "out" used a fixed name from
  // this list, that file's text would be lost.
  for (const char* name : {"out.partial", "out.part", "out.tmp", ".out.partial"})
    write_file_atomically(scratch / name, "the user's");
  write_file_atomically(scratch / "out", "written");
  for (const char* name : {"out.partial", "out.part", "out.tmp", ".out.partial"})
    EXPECT_EQ(text_of(scratch / name), "the user's") << name;
}

TEST(OutputFile, WritesThroughASymbolicLinkAndKeepsTheLink) {
  testing::ScratchDir scratch;
  fs::create_directory(scratch / "real");
  write_file_atomically(scratch / "real" / "target", "old");
  // The relative target is resolved from the folder that holds the link, not from the working
  // directory, so the writer has to do the same.
  fs::create_symlink("real/target", scratch / "link");
  // Two steps lead to the file: link-to-link to link, then link to real/target.
  fs::create_symlink("link", scratch / "link-to-link");
  write_file_atomically(scratch / "link-to-link", "new");
  // Renaming a new file over the given name would turn the link into a regular file and leave the
  // target with "old", so both the links and the target's text are checked.
  EXPECT_TRUE(fs::is_symlink(scratch / "link"));
  EXPECT_TRUE(fs::is_symlink(scratch / "link-to-link"));
  EXPECT_EQ(text_of(scratch / "real" / "target"), "new");
}

TEST(OutputFile, WritesADeviceDirectly) {
  // A device cannot be replaced by a new file under its name without losing the device, so the
  // text has to be written into it. Nothing can be read back, which leaves the absence of an
  // exception as the only check.
  EXPECT_NO_THROW(write_file_atomically("/dev/null", "discarded"));
}

// As `--json /dev/stdout > report.txt` does: the shell's file keeps its name and what the program
// wrote to it before.
TEST(OutputFile, WritesANamedDescriptorWhereItsOutputAlreadyGoes) {
  testing::ScratchDir scratch;
  const int fd = ::open((scratch / "redirected").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // These 8 bytes move the descriptor's position to 8, where the next output has to go on.
  ASSERT_EQ(::write(fd, "console\n", 8), 8);
  // On Linux, opening this path anew gives a separate position starting at 0, which would put the
  // report over "console\n". The text expected below comes only from writes that continue where
  // the descriptor stands.
  write_file_atomically("/dev/fd/" + std::to_string(fd), "report\n");
  write_file_atomically("/proc/self/fd/" + std::to_string(fd), "more\n");
  ::close(fd);
  EXPECT_EQ(text_of(scratch / "redirected"), "console\nreport\nmore\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);

  const int read_only = ::open((scratch / "redirected").c_str(), O_RDONLY);
  // What counts is how the descriptor was opened: the file's own mode of 0644 would let its owner
  // write.
  EXPECT_EQ(refusal([&] { check_writable("/dev/fd/" + std::to_string(read_only)); }),
            "/dev/fd/" + std::to_string(read_only) + ": cannot write: it is open for reading only");
  ::close(read_only);
}

TEST(OutputFile, AFailureLeavesTheOldFileAndNothingBehind) {
  testing::ScratchDir scratch;
  fs::create_directory(scratch / "dir");
  EXPECT_EQ(refusal([&] { write_file_atomically(scratch / "dir", "x"); }),
            (scratch / "dir").string() + ": is a directory, not a file");
  EXPECT_EQ(refusal([&] { write_file_atomically(scratch / "missing" / "out", "x"); }),
            (scratch / "missing" / "out").string() + ": cannot write: No such file or directory");

  // The two links point at each other, so following them never reaches a file, and the writer has
  // to give up with a message instead of going round for ever.
  fs::create_symlink("loop-b", scratch / "loop-a");
  fs::create_symlink("loop-a", scratch / "loop-b");
  EXPECT_EQ(refusal([&] { write_file_atomically(scratch / "loop-a", "x"); }),
            (scratch / "loop-a").string() + ": cannot write: too many levels of symbolic links");

  if (::geteuid() != 0) {  // root writes into any folder
    fs::create_directory(scratch / "locked");
    write_file_atomically(scratch / "locked" / "out", "old");
    // Without write permission the folder can be searched but takes no new entry, so a replacement
    // cannot be prepared beside the old file. The refusal comes from the folder, although the file
    // itself may be written by its owner.
    fs::permissions(scratch / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(refusal([&] { write_file_atomically(scratch / "locked" / "out", "new"); }),
              (scratch / "locked" / "out").string() + ": cannot write: Permission denied");
    EXPECT_EQ(refusal([&] { check_writable(scratch / "locked" / "out"); }),
              (scratch / "locked" / "out").string() + ": cannot write: Permission denied");
    // Entries can be deleted only from a folder that is writable, so the permission is given back
    // before cleaning up. The checks above are EXPECTs, which do not leave the test, so this line
    // is reached even when one fails.
    fs::permissions(scratch / "locked", fs::perms::owner_all);
    EXPECT_EQ(text_of(scratch / "locked" / "out"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "locked"), fs::directory_iterator()), 1);
  }
}

TEST(OutputFile, CheckWritableRefusesAsTheWriteWouldAndWritesNothing) {
  testing::ScratchDir scratch;
  fs::create_directory(scratch / "dir");
  EXPECT_EQ(refusal([&] { check_writable(scratch / "dir"); }),
            (scratch / "dir").string() + ": is a directory, not a file");
  EXPECT_EQ(refusal([&] { check_writable(scratch / "missing" / "out"); }),
            (scratch / "missing" / "out").string() + ": cannot write: No such file or directory");
  // A name that does not exist yet is accepted as long as its folder can take it.
  EXPECT_NO_THROW(check_writable(scratch / "new"));
  EXPECT_NO_THROW(check_writable("/dev/null"));
  // Only "dir" is there: the check neither created "new" nor left a trial file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tavrine::host

// Whole runs that must be refused: each names the file and the reason, and leaves no file
// behind, neither in an output directory that exists nor by creating one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "host/input_file.h"
#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "tests/image/test_support.h"
#include "tools/image_builder.h"
#include "tools/image_error.h"

namespace tavrine::image {
namespace {

using host::lzma_stream;
using testing::Bytes;
using testing::fixture_dictionary_size;
using testing::ScratchDir;

// Feeds bad inputs to build_image and checks the error text and the state of the output directory.
// A table row holds a function that makes its input, so nothing is written until a test calls it
// with its own scratch directory. RefusalTest runs each row twice, once with no output directory
// and once with an old file in it. The toolchain is broken on purpose, so a row passes only if the
// input is refused before the linker is needed. The last two tests cover the opposite side, where
// the input gets through and the kit is what fails.
struct Refusal {
  std::string name;
  bool is_stream;
  // Makes the input in the scratch directory and returns its path.
  std::function<std::filesystem::path(const ScratchDir&)> make_input;
  // A part of the message, looked for anywhere after the input's path.
  std::string reason;
  // The default lets rows that do not need the flag leave it out.
  bool allow_bad_stream = false;
};

// Shown in test listings by its name rather than its bytes.
void PrintTo(const Refusal& value, std::ostream* out) { *out << value.name; }

auto file_with(Bytes bytes, std::string name = "input") {
  return [bytes, name](const ScratchDir& dir) {
    host::write_file_atomically(dir / name, bytes);
    return dir / name;
  };
}

// Gives a file of the wanted size without writing its data, which keeps the inputs of over 30 MB
// cheap.
auto sparse_file(std::uint64_t size) {
  return [size](const ScratchDir& dir) {
    testing::make_sparse_file(dir / "huge", size);
    return dir / "huge";
  };
}

std::filesystem::path a_directory(const ScratchDir& dir) {
  std::filesystem::create_directory(dir / "subdir");
  return dir / "subdir";
}

// The path is returned without creating anything.
std::filesystem::path a_missing_file(const ScratchDir& dir) { return dir / "no-such-file"; }

std::filesystem::path below_a_file(const ScratchDir& dir) {
  host::write_file_atomically(dir / "plain", Bytes{1});
  return dir / "plain" / "kernel";
}

// Opening a fifo for reading normally blocks until a writer appears, and none does here, so the
// type has to be noticed without waiting.
std::filesystem::path a_fifo(const ScratchDir& dir) {
  ::mkfifo((dir / "fifo").c_str(), 0600);
  return dir / "fifo";
}

const Refusal refusals[] = {
    {"short_stream", true, file_with(Bytes(7, 0x5D)), "is 7 bytes long, shorter than the 13-byte"},
    {"empty_stream", true, file_with({}), "is empty"},
    {"empty_stream_even_when_allowed", true, file_with({}), "is empty", true},
    {"short_stream_even_when_allowed", true, file_with(Bytes(12, 0x5D)), "is 12 bytes long", true},
    {"properties_0xE1", true,
     file_with(lzma_stream(
         {.properties = 0xE1, .dictionary_size = fixture_dictionary_size, .uncompressed_size = 100},
         Bytes(8))),
     "properties byte 0xE1"},
    {"size_0x01FFF001", true,
     file_with(lzma_stream({.properties = 0x5D,
                            .dictionary_size = fixture_dictionary_size,
                            .uncompressed_size = 0x01FFF001},
                           Bytes(8))),
     "kernel size of 33550337 bytes"},
    {"unknown_size", true,
     file_with(lzma_stream({.properties = 0x5D,
                            .dictionary_size = fixture_dictionary_size,
                            .uncompressed_size = ~0ull},
                           Bytes(8))),
     "size as unknown"},
    {"huge_stream", true, sparse_file(0x01F80000), "the stream is 33030144 bytes"},
    {"huge_stream_even_when_allowed", true, sparse_file(0x01F80000), "the stream is 33030144 bytes",
     true},
    {"huge_kernel", false, sparse_file(0x01FFF001), "larger than the kernel area"},
    {"empty_kernel", false, file_with({}), "is empty: there is no kernel"},
    {"kernel_is_directory", false, a_directory, "is a directory"},
    {"stream_is_directory", true, a_directory, "is a directory"},
    {"kernel_missing", false, a_missing_file, "No such file or directory"},
    {"kernel_below_a_file", false, below_a_file, "Not a directory"},
    {"kernel_is_fifo", false, a_fifo, "is not a regular file"},
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {
 protected:
  // Runs the build into `output_dir` and returns the refusal's message.
  std::string refusal_into(const std::filesystem::path& output_dir) {
    const Refusal& refusal = GetParam();
    Options options;
    options.input = refusal.make_input(scratch);
    options.input_is_stream = refusal.is_stream;
    options.allow_bad_stream = refusal.allow_bad_stream;
    options.output_dir = output_dir;
    try {
      // The kit lies beside the output directory, not in it, so it does not disturb the checks on
      // what is left there.
      build_image(options, testing::broken_toolchain(scratch / "kit"), {});
    } catch (const ImageError& error) {
      std::string message = error.what();
      // Had the run reached the broken kit, the message would not start with the input's path.
      EXPECT_TRUE(message.starts_with(options.input.string() + ": ")) << message;
      EXPECT_NE(message.find(refusal.reason), std::string::npos) << message;
      return message;
    }
    // FAIL returns without a value and cannot be used here, so the failure is added and an empty
    // message returned.
    ADD_FAILURE() << "not refused";
    return {};
  }
  ScratchDir scratch;
};

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, RefusalTest, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return info.param.name; });

TEST_P(RefusalTest, CreatesNoOutputDirectory) {
  // Two missing levels: neither the directory nor its parent may be created.
  refusal_into(scratch / "out" / "nested");
  EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
}

TEST_P(RefusalTest, LeavesAnExistingOutputDirectoryAlone) {
  std::filesystem::create_directory(scratch / "out");
  host::write_file_atomically(scratch / "out" / "loader.elf", Bytes{'o', 'l', 'd'});
  refusal_into(scratch / "out");
  EXPECT_EQ(testing::directory_entries(scratch / "out"), std::vector<std::string>{"loader.elf"});
  EXPECT_EQ(host::read_file(scratch / "out" / "loader.elf"), (Bytes{'o', 'l', 'd'}));
}

// With --allow-bad-stream a bad properties byte or size passes the stream checks (a stream shorter
// than its header does not, see the refusals): the run goes on to the kit,
// which here is broken, so the failure names the linker instead of the stream.
TEST(AllowBadStream, SkipsTheStreamChecks) {
  ScratchDir scratch;
  for (const Bytes& stream : {lzma_stream({.properties = 0xE1,
                             .dictionary_size = fixture_dictionary_size,
                             .uncompressed_size = 8}),
                              lzma_stream({.properties = 0x5D,
                              .dictionary_size = fixture_dictionary_size,
                              .uncompressed_size = ~0ull})}) {
    host::write_file_atomically(scratch / "bad.lzma", stream);
    Options options;
    options.input = scratch / "bad.lzma";
    options.input_is_stream = true;
    options.allow_bad_stream = true;
    options.output_dir = scratch / "out";
    try {
      build_image(options, testing::broken_toolchain(scratch / "kit"), {});
      ADD_FAILURE() << "built with a broken kit";
    } catch (const ImageError& error) {
      EXPECT_NE(std::string(error.what()).find("failed"), std::string::npos) << error.what();
      EXPECT_FALSE(std::string(error.what()).starts_with(options.input.string())) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
  }
}

TEST(LoaderKit, MissingKitIsNamed) {
  ScratchDir scratch;
  host::write_file_atomically(scratch / "kernel", Bytes(100, 7));
  std::filesystem::create_directory(scratch / "empty-kit");
  Toolchain toolchain = testing::broken_toolchain(scratch / "kit");
  toolchain.kit_dir = scratch / "empty-kit";
  Options options;
  options.input = scratch / "kernel";
  options.output_dir = scratch / "out";
  try {
    build_image(options, toolchain, {});
    FAIL() << "built without a kit";
  } catch (const ImageError& error) {
    EXPECT_EQ(std::string(error.what())
                  .rfind((scratch / "empty-kit").string() + ": the loader kit has no startup.o", 0),
              0u)
        << error.what();
  }
  EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
}

}  // namespace
}  // namespace tavrine::image

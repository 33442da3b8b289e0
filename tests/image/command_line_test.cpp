// The command line: the two ways to call the tool, the option forms, and every usage error.
#include "tools/command_line.h"

#include <gtest/gtest.h>

#include "tools/image_error.h"

namespace tavrine::image {
namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLine, KernelWithDefaults) {
  // The arguments start after the program name.
  Options options = parse_command_line({"vmlinux.bin", "-o", "out"});
  EXPECT_EQ(options.input, "vmlinux.bin");
  EXPECT_FALSE(options.input_is_stream);
  EXPECT_EQ(options.output_dir, "out");
  EXPECT_EQ(options.encoder.lc, 1u);
  EXPECT_EQ(options.encoder.lp, 2u);
  EXPECT_EQ(options.encoder.pb, 2u);
  // The dictionary size as a power of two: 21 means 2 MiB.
  EXPECT_EQ(options.encoder.dict_bits, 21u);
  EXPECT_FALSE(options.allow_bad_stream);
}

TEST(CommandLine, EncoderSettingsInEitherForm) {
  // Mixes a separate value, a value after "=" and one joined to -o, with the kernel name last. All
  // four settings differ from the defaults, so an option that was ignored would show.
  Options options =
      parse_command_line({"--lc", "3", "--lp=0", "-oout", "--pb", "4", "--dict-bits=12", "kernel"});
  EXPECT_EQ(options.encoder.lc, 3u);
  EXPECT_EQ(options.encoder.lp, 0u);
  EXPECT_EQ(options.encoder.pb, 4u);
  EXPECT_EQ(options.encoder.dict_bits, 12u);
  EXPECT_EQ(options.output_dir, "out");
  EXPECT_EQ(options.input, "kernel");
}

TEST(CommandLine, StreamWithAllowBadStream) {
  // The flag is accepted only together with --stream; with a raw kernel it is a usage error, as
  // the table below shows.
  Options options =
      parse_command_line({"--stream", "k.lzma", "--allow-bad-stream", "--output=dir"});
  EXPECT_TRUE(options.input_is_stream);
  EXPECT_EQ(options.input, "k.lzma");
  EXPECT_TRUE(options.allow_bad_stream);
  EXPECT_EQ(options.output_dir, "dir");
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
  // Without the "--", the leading dash would make "-kernel" look like an option.
  Options options = parse_command_line({"-o", "out", "--", "-kernel"});
  EXPECT_EQ(options.input, "-kernel");
}

// Both calls lack -o, and the first has no kernel either. Asking for help must win over the errors
// for missing arguments.
TEST(CommandLine, HelpNeedsNothingElse) {
  EXPECT_TRUE(parse_command_line({"--help"}).show_help);
  EXPECT_TRUE(parse_command_line({"kernel", "-h"}).show_help);
}

struct UsageCase {
  // Also becomes part of the generated test name, so it must be unique and hold only letters,
  // digits and underscores.
  std::string name;
  Arguments arguments;
  // Only a part of the message, so the wording around it can change without breaking the case.
  std::string message_part;
};

// Shown in test listings by its name rather than its bytes.
void PrintTo(const UsageCase& value, std::ostream* out) { *out << value.name; }

class UsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

// The numeric cases sit just outside the limits: lc 9 over 8, lp 5 over 4 and dict-bits 11 under
// 12. In "21x" the number must end where the text does, and "-1" after --pb is read as its value,
// not as an option. An empty -o path is refused with a different message from a missing one, and
// --allow-bad-stream takes no value, so the form with "=1" counts as unknown.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrorTest,
    ::testing::Values(
        UsageCase{"nothing", {}, "missing KERNEL or --stream FILE"},
        UsageCase{"missing_output", {"kernel"}, "missing -o DIR"},
        UsageCase{"output_without_value", {"kernel", "-o"}, "-o needs a value"},
        UsageCase{"empty_output", {"kernel", "-o", ""}, "needs a non-empty path"},
        UsageCase{"output_twice", {"kernel", "-o", "a", "-o", "b"}, "-o DIR given twice"},
        UsageCase{"two_kernels", {"k1", "k2", "-o", "out"}, "KERNEL given twice"},
        UsageCase{"kernel_and_stream", {"k", "--stream", "s", "-o", "out"}, "not both"},
        UsageCase{"unknown_option", {"k", "-o", "out", "--fast"}, "unknown option '--fast'"},
        UsageCase{
            "lc_too_large", {"k", "-o", "out", "--lc", "9"}, "--lc takes a number from 0 to 8"},
        UsageCase{"lp_too_large", {"k", "-o", "out", "--lp=5"}, "--lp takes a number from 0 to 4"},
        UsageCase{"pb_not_a_number", {"k", "-o", "out", "--pb", "two"}, "not 'two'"},
        UsageCase{"pb_negative", {"k", "-o", "out", "--pb", "-1"}, "--pb takes"},
        UsageCase{"dict_bits_too_small", {"k", "-o", "out", "--dict-bits", "11"}, "12 to 27"},
        UsageCase{"dict_bits_trailing", {"k", "-o", "out", "--dict-bits", "21x"}, "not '21x'"},
        UsageCase{"settings_with_stream",
                  {"--stream", "s", "-o", "out", "--lc", "2"},
                  "apply only when packing a raw KERNEL"},
        UsageCase{"allow_bad_with_kernel",
                  {"k", "-o", "out", "--allow-bad-stream"},
                  "applies only to --stream"},
        UsageCase{"allow_bad_with_value",
                  {"--stream", "s", "-o", "o", "--allow-bad-stream=1"},
                  "unknown option"}),
    [](const auto& info) { return info.param.name; });

TEST_P(UsageErrorTest, IsRefusedWithItsReason) {
  // Reaching FAIL means that the call returned normally. Only UsageError is caught, so an
  // exception of an unrelated type also fails the test.
  try {
    parse_command_line(GetParam().arguments);
    FAIL() << "accepted";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message_part), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace tavrine::image

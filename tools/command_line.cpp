/*
 * Turns the argument list into an Options in one pass, then checks that the pieces fit together.
 * ArgumentReader hands out the arguments in order, set_once stores paths, and number_options
 * drives the encoder settings through parse_number. What a single argument gets wrong is thrown
 * inside the loop; missing or clashing arguments are found only after it, so the order in which
 * they are given does not matter.
 */
#include "tools/command_line.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "tools/image_error.h"

namespace tavrine::image {
namespace {

// One row per numeric option: field says which encoder setting receives the value, and min and max
// are both allowed.
struct NumberOption {
  std::string_view name;
  unsigned EncoderSettings::*field;
  unsigned min;
  unsigned max;
};

// The SDK encoder's limits; the dictionary is kept within what its 32-bit form accepts.
constexpr NumberOption number_options[] = {
    {"--lc", &EncoderSettings::lc, 0, 8},
    {"--lp", &EncoderSettings::lp, 0, 4},
    {"--pb", &EncoderSettings::pb, 0, 4},
    {"--dict-bits", &EncoderSettings::dict_bits, host::min_dict_bits, host::max_dict_bits},
};

// from_chars takes no sign, leading space or base prefix for an unsigned value, and end must reach
// the end of the text: "3x" stops at the x and is refused. A number too large for unsigned sets
// error and gets the same message.
unsigned parse_number(const NumberOption& option, std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value < option.min || value > option.max) {
    throw UsageError(std::string(option.name) + " takes a number from " +
                     std::to_string(option.min) + " to " + std::to_string(option.max) + ", not '" +
                     std::string(text) + "'");
  }
  return value;
}

// Walks the arguments; an option's value is either the next argument or follows '='
// (or, for -o, the rest of the same argument).
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool done() const { return next_ >= arguments_.size(); }
  // Call only when done() is false; the index is not checked. The view points into the caller's
  // vector, which must outlive it.
  std::string_view take() { return arguments_[next_++]; }

  // An attached value wins even when empty, as in --lc=, and is left to the caller to refuse.
  // Otherwise the next argument is taken whatever it looks like: -o --stream names a folder called
  // --stream.
  std::string take_value(std::string_view option, std::optional<std::string_view> attached) {
    if (attached) return std::string(*attached);
    if (done()) throw UsageError("option " + std::string(option) + " needs a value");
    return std::string(take());
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
};

// An empty target means not given yet, so an empty value has to be refused first, or a second one
// would go unnoticed.
void set_once(std::filesystem::path& target, const std::string& value, std::string_view what) {
  if (value.empty()) throw UsageError(std::string(what) + " needs a non-empty path");
  if (!target.empty()) throw UsageError(std::string(what) + " given twice");
  target = value;
}

}  // namespace

Options parse_command_line(const std::vector<std::string>& arguments) {
  Options options;
  std::filesystem::path kernel;
  std::filesystem::path stream;
  bool encoder_setting_given = false;
  bool options_ended = false;

  ArgumentReader reader(arguments);
  while (!reader.done()) {
    std::string_view argument = reader.take();
    // A lone - is a path here, and so is everything after --. An empty argument also comes this
    // way and is refused by set_once.
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      set_once(kernel, std::string(argument), "KERNEL");
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }

    std::string_view name = argument;
    std::optional<std::string_view> attached;
    if (argument.starts_with("--")) {
      if (auto equals = argument.find('='); equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        attached = argument.substr(equals + 1);
      }
    } else if (argument.starts_with("-o") && argument.size() > 2) {
      // -oout gives "out", but -o=out gives "=out": the equals sign is split off only after a
      // double dash.
      name = "-o";
      attached = argument.substr(2);
    }

    if (name == "-h" || name == "--help") {
      options.show_help = true;
    } else if (name == "--version" && !attached) {
      options.show_version = true;
    } else if (name == "-o" || name == "--output") {
      set_once(options.output_dir, reader.take_value(name, attached), "-o DIR");
    } else if (name == "--stream") {
      set_once(stream, reader.take_value(name, attached), "--stream FILE");
    } else if (name == "--allow-bad-stream" && !attached) {
      options.allow_bad_stream = true;
    } else {
      // A flag with a value, such as --version=1, also ends up here and is reported as unknown
      // because no row has its name.
      const NumberOption* number = nullptr;
      for (const auto& candidate : number_options)
        if (candidate.name == name) number = &candidate;
      if (!number) throw UsageError("unknown option '" + std::string(argument) + "'");
      // A repeated number replaces the earlier one, unlike a repeated path.
      options.encoder.*number->field = parse_number(*number, reader.take_value(name, attached));
      encoder_setting_given = true;
    }
  }

  // Input and output may be unset in this case, so a caller has to look at the two flags first.
  if (options.show_help || options.show_version) return options;
  if (!kernel.empty() && !stream.empty())
    throw UsageError("give either a KERNEL or --stream FILE, not both");
  if (kernel.empty() && stream.empty()) throw UsageError("missing KERNEL or --stream FILE");
  if (options.output_dir.empty()) throw UsageError("missing -o DIR");
  // Tests whether a setting was given, not whether it differs: --lc 1 with --stream is refused
  // though 1 is the default.
  if (!stream.empty() && encoder_setting_given)
    throw UsageError("--lc, --lp, --pb and --dict-bits apply only when packing a raw KERNEL");
  if (stream.empty() && options.allow_bad_stream)
    throw UsageError("--allow-bad-stream applies only to --stream FILE");

  options.input_is_stream = !stream.empty();
  options.input = options.input_is_stream ? stream : kernel;
  return options;
}

// The ranges and defaults in the text are typed by hand, while parsing uses number_options and
// EncoderSettings, so a change there needs one here.
std::string usage_text() {
  return "Usage:\n"
         "  tavrine-image [options] KERNEL -o DIR\n"
         "      pack a raw kernel image with LZMA and build the loader for it\n"
         "  tavrine-image --stream FILE.lzma [--allow-bad-stream] -o DIR\n"
         "      build the loader for a ready .lzma stream (13-byte header with the real size)\n"
         "\n"
         "Writes DIR/loader.bin (the raw image), DIR/loader.elf (the file for the boot\n"
         "firmware) and DIR/loader.debug.elf (the image at its link address, with symbols),\n"
         "replacing the three as one set; a directory, symbolic link or device in the place of\n"
         "one of them is refused. On success it prints one line on standard error (where the\n"
         "progress meter goes): the kernel, stream and image sizes and the RAM the boot needs.\n"
         "\n"
         "A KERNEL is the bytes to place at 0x80001000, entered at its first byte: an ELF file,\n"
         "a gzip, xz, bzip2 or zstd file or an .lzma stream is refused, saying what it is.\n"
         "\n"
         "A KERNEL is packed as `lzma_alone e` packs it, with the --lc, --lp, --pb and\n"
         "--dict-bits below: the LZMA SDK's encoder in its normal mode, " +
         std::to_string(host::encoder_fast_bytes) + " fast bytes,\n"
         "the " + host::encoder_match_finder + " match finder (binary tree, 4-byte hashes).\n"
         "\n"
         "Options:\n"
         "  -o, --output DIR      output directory, created when missing\n"
         "  --lc N                literal context bits, 0 to 8 (default 1)\n"
         "  --lp N                literal position bits, 0 to 4 (default 2)\n"
         "  --pb N                position bits, 0 to 4 (default 2)\n"
         "  --dict-bits N         dictionary size 2^N bytes, 12 to 27 (default 21: 2 MiB)\n"
         "  --allow-bad-stream    build even when the stream's header would be refused (a bad\n"
         "                        properties byte, a size the kernel area cannot take) or the\n"
         "                        file does not look like an .lzma stream, to exercise the\n"
         "                        loader's own checks; a stream shorter than its 13-byte header\n"
         "                        is refused all the same\n"
         "  -h, --help            show this text\n"
         "  --version             show the version of tavrine-image\n"
         "\n"
         "Exit status: 0 when built, 1 when refused or failed (no output replaced), 2 on a\n"
         "usage error.\n";
}

}  // namespace tavrine::image

// The command line of tavrine-image: what to build from, where to, and with which encoder
// settings.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavrine::image {

// LZMA encoder settings for packing a raw kernel: the literal context, literal position and
// position bits, and the dictionary size as a power of two.
struct EncoderSettings {
  unsigned lc = 1;
  unsigned lp = 2;
  unsigned pb = 2;
  unsigned dict_bits = 21;  // 2 MiB
};

struct Options {
  std::filesystem::path input;  // the raw kernel, or the .lzma stream when input_is_stream
  bool input_is_stream = false;
  std::filesystem::path output_dir;
  EncoderSettings encoder;
  bool allow_bad_stream = false;  // skip the stream checks (the layout checks stay)
  bool show_help = false;
};

// Parses the arguments after the program name; throws UsageError on anything it cannot take.
// With --help the other arguments are not required.
Options parse_command_line(const std::vector<std::string>& arguments);

std::string usage_text();

}  // namespace tavrine::image

// The command line of tavrine-image: what to build from, where to, and with which encoder
// settings.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/lzma_sdk.h"

namespace tavrine::image {

// The literal context, literal position and position bits, and the dictionary size as a power
// of two.
using EncoderSettings = host::EncoderSettings;

struct Options {
  std::filesystem::path input;  // the raw kernel, or the .lzma stream when input_is_stream
  bool input_is_stream = false;
  std::filesystem::path output_dir;
  EncoderSettings encoder;        // without an end marker: the stream's header carries the size
  bool allow_bad_stream = false;  // skip the stream checks (the layout checks stay)
  bool show_help = false;
  bool show_version = false;
};

// Parses the arguments after the program name; throws UsageError on anything it cannot take.
// With --help or --version the other arguments are not required.
Options parse_command_line(const std::vector<std::string>& arguments);

std::string usage_text();

}  // namespace tavrine::image

// tavrine-sample-padding SIZE OUTPUT: writes SIZE bytes of the sample kernel's filler to OUTPUT.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "host/output_file.h"
#include "platform/memory_map.h"
#include "samples/padding.h"
#include "samples/sample_error.h"

namespace {

// 0x82000000 - 0x80001000 = 0x1FFF000, or 33550336 bytes; a SIZE of exactly this much is still
// accepted.
constexpr std::uint64_t max_padding = TAVRINE_KERNEL_AREA_SIZE;

// from_chars skips no spaces and takes no plus sign, so " 5" and "+5" are refused. "12k" parses as
// 12 but stops at the k, which the `end` test catches, and a number beyond 64 bits comes back as
// an error.
std::size_t parse_size(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size())
    throw tavrine::sample::UsageError("SIZE must be a decimal number of bytes, not \"" +
                                      std::string(text) + "\"");
  if (value > max_padding)
    throw tavrine::sample::UsageError("SIZE " + std::string(text) +
                                      " does not fit the kernel area of " +
                                      std::to_string(max_padding) + " bytes");
  return static_cast<std::size_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 3) throw tavrine::sample::UsageError("expected SIZE and OUTPUT");
    const std::size_t size = parse_size(argv[1]);
    tavrine::host::write_file_atomically(argv[2], tavrine::sample::make_padding(size));
    return 0;
  } catch (const tavrine::sample::UsageError& error) {
    std::fprintf(stderr, "tavrine-sample-padding: %s\nusage: tavrine-sample-padding SIZE OUTPUT\n",
                 error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavrine-sample-padding: %s\n", error.what());
    return 1;
  }
}

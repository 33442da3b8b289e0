// Payload streams booted for real: the header check and split, and the decoding outcomes the
// board shows, each with what it leaves in the kernel area.
#include <gtest/gtest.h>

#include "host/input_file.h"
#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/boot/loader_images.h"
#include "tests/support/lzma_symbol_writer.h"
#include "tests/support/scratch_dir.h"

namespace tavrine::testing {
namespace {

using sim::BoardConfig;
using sim::Outcome;

// Four equal bytes, so before_decoding can pad with the single byte 0x3C and still match. Reading
// this word back from RAM means that nothing has written there.
constexpr uint32_t ram_fill = 0x3C3C3C3C;

std::vector<uint8_t> with_header(uint8_t properties, uint64_t size, const std::vector<uint8_t>& data,
                                 uint32_t dictionary = 1u << 21) {
  return host::lzma_stream({.properties = properties, .dictionary_size = dictionary, .uncompressed_size = size}, data);
}

std::vector<uint8_t> lzma_data(const std::vector<uint8_t>& stream) {
  return {stream.begin() + host::lzma_header_size, stream.end()};
}

// What the kernel area holds before decoding when the delivered file is loaded: the image itself,
// then the board's fill.
std::vector<uint8_t> before_decoding(const host::LoaderImage& image, uint32_t length) {
  std::vector<uint8_t> bytes = host::read_file(image.raw_image());
  bytes.resize(std::max<size_t>(bytes.size(), length), 0x3C);
  bytes.resize(length);
  return bytes;
}

struct Booted {
  host::LoaderImage image;
  Boot boot;
};

// Builds the image and boots the delivered file with RAM filled by ram_fill, which before_decoding
// and the checks behind the workspace depend on. Pass allow_bad for a stream that the image tool
// refuses, since a refusal fails the test.
Booted boot_stream(const std::vector<uint8_t>& stream, bool allow_bad = false) {
  auto image = build_image(stream, allow_bad);
  BoardConfig config;
  config.fill_word = ram_fill;
  config.trace_cache = true;
  auto boot = boot_elf(image, config);
  return {std::move(image), std::move(boot)};
}

TEST(StreamHeader, AcceptedPropertiesAreSplitForTheDecoder) {
  const auto kernel = kernel_like_bytes(5000, 11);
  const struct { unsigned lc, lp, pb; uint8_t properties; } cases[] = {
      {0, 0, 0, 0x00}, {0, 0, 1, 0x2D}, {1, 2, 2, 0x6D}, {8, 4, 4, 0xE0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "properties 0x" << std::hex << int(c.properties));
    const auto stream = packed(kernel, c.lc, c.lp, c.pb);
    ASSERT_EQ(stream[0], c.properties);
    const auto [image, boot] = boot_stream(stream);
    ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered);
    EXPECT_EQ(boot.console(), good_boot_console());
    EXPECT_EQ(boot.memory(TAVRINE_KERNEL_LOAD_ADDRESS, static_cast<uint32_t>(kernel.size())), kernel);
    const uint32_t e = image.extent_end();
    EXPECT_EQ(boot.word(e + 8), c.lc);
    EXPECT_EQ(boot.word(e + 12), c.lp);
    EXPECT_EQ(boot.word(e + 16), c.pb);
    const uint32_t cells = host::lzma_cell_count(c.lc, c.lp);
    EXPECT_EQ(boot.word(image.stack_top() + 4 * cells), ram_fill) << "the word after the last cell";
  }
}

TEST(StreamHeader, PropertiesOf225OrMoreHaltBeforeDecoding) {
  auto stream = packed(kernel_like_bytes(3000), 1, 2, 2);
  // 0xE1 is 225, the first value past the largest valid byte 0xE0, and 0xFF is the top of the
  // range.
  for (uint8_t properties : {uint8_t{0xE1}, uint8_t{0xFF}}) {
    stream[0] = properties;
    const auto [image, boot] = boot_stream(stream, true);
    EXPECT_EQ(boot.report.outcome, Outcome::halted);
    EXPECT_EQ(boot.console(), bad_properties_console());
    EXPECT_TRUE(boot.report.uart_violations.empty());
    EXPECT_EQ(boot.word(image.extent_end() + 20), 0u) << "no workspace was set up";
  }
}

TEST(StreamHeader, DictionarySizeChangesNothing) {
  const auto kernel = kernel_like_bytes(8000, 5);
  const auto data = lzma_data(packed(kernel));
  // The data is the same each time and only the header field differs. Even 0 and 1, far below the
  // 8000 bytes of the kernel, must not limit how far back a match may reach.
  for (uint32_t dictionary : {0u, 1u, 0xFFFFFFFFu}) {
    const auto [image, boot] = boot_stream(with_header(0x6D, kernel.size(), data, dictionary));
    ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered) << dictionary;
    EXPECT_EQ(boot.memory(TAVRINE_KERNEL_LOAD_ADDRESS, static_cast<uint32_t>(kernel.size())), kernel);
  }
}

TEST(StreamHeader, SizesBeyondTheKernelAreaAreDataErrors) {
  // The image tool refuses these; built anyway, the loader refuses them before writing a byte.
  const auto data = lzma_data(packed(kernel_like_bytes(3000)));
  // One byte more than the area holds, the largest 32-bit size, and all 64 bits set, which in the
  // .lzma format means that the size is unknown.
  for (uint64_t size : {uint64_t{TAVRINE_KERNEL_AREA_SIZE + 1}, uint64_t{0xFFFFFFFF}, ~uint64_t{0}}) {
    SCOPED_TRACE(size);
    const auto [image, boot] = boot_stream(with_header(0x6D, size, data), true);
    EXPECT_EQ(boot.report.outcome, Outcome::halted);
    EXPECT_EQ(boot.console(), data_error_console());
    EXPECT_EQ(boot.memory(TAVRINE_KERNEL_LOAD_ADDRESS, 4096), before_decoding(image, 4096));
  }
}

// The README's route for a stream from xz: xz writes the unknown size and an end marker; with the
// real size written into the header the loader unpacks the kernel and stops before the marker.
TEST(StreamHeader, XzStreamWithTheRealSizeWrittenInBoots) {
  const ScratchDir dir;
  const auto kernel = kernel_like_bytes(30000, 4);
  host::write_file_atomically(dir / "vmlinux.bin", kernel);
  host::run_checked({.program = TAVRINE_XZ,
                     .arguments = {"--format=lzma", "--lzma1=lc=1,lp=2,pb=2", "--stdout", (dir / "vmlinux.bin").string()},
                     .output = host::ProgramRequest::Output::to_file,
                     .output_file = dir / "vmlinux.lzma"});
  const auto from_xz = host::read_file(dir / "vmlinux.lzma");
  host::StreamHeader header = host::parse_stream_header(from_xz);
  ASSERT_EQ(header.uncompressed_size, host::lzma_unknown_size);
  header.uncompressed_size = kernel.size();

  const auto [image, boot] = boot_stream(with_header(header.properties, header.uncompressed_size, lzma_data(from_xz),
                                                     header.dictionary_size));
  ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered);
  EXPECT_EQ(boot.console(), good_boot_console());
  EXPECT_EQ(boot.memory(TAVRINE_KERNEL_LOAD_ADDRESS, static_cast<uint32_t>(kernel.size())), kernel);
}

// Each stream's header announces `size`; `produced` bytes of `content` are expected, the rest of
// the announced size keeps what the kernel area held.
struct DecodingCase {
  const char* name;
  std::vector<uint8_t> stream;
  bool good;
  std::vector<uint8_t> content;
};

// Encodes the literals, one match and an end marker. Distance 1 is the byte just produced, and a
// match may overlap its own output: "abc" with distance 3 and length 9 gives twelve bytes. The
// writer's settings must stay those of the 0x6D header used with these streams.
std::vector<uint8_t> symbols_with_marker(const std::string& literals, uint32_t distance, uint32_t length) {
  LzmaSymbolWriter w(1, 2, 2);
  for (char c : literals) w.literal(static_cast<uint8_t>(c));
  w.match(distance, length);
  w.end_marker();
  return w.finish();
}

TEST(Decoding, OutcomesOnTheBoard) {
  const auto kernel = kernel_like_bytes(20000, 9);
  const auto data = lzma_data(packed(kernel));
  const auto abc = symbols_with_marker("abc", 3, 9);  // abcabcabcabc
  auto first_byte = data;
  first_byte[0] = 0x77;
  auto appended = data;
  appended.insert(appended.end(), 64, 0x99);
  LzmaSymbolWriter match_first(1, 2, 2);
  match_first.match(1, 4);
  match_first.end_marker();
  const std::vector<uint8_t> kernel_bytes = {'k', 'e', 'r', 'n', 'e', 'l', 'k', 'e', 'r', 'n'};

  const std::vector<DecodingCase> cases = {
      {"one byte of LZMA data", with_header(0x6D, 100, {data.begin(), data.begin() + 1}), false, {}},
      {"four bytes of LZMA data", with_header(0x6D, 100, {data.begin(), data.begin() + 4}), false, {}},
      {"header alone", with_header(0x6D, 100, {}), false, {}},
      {"size 0 with five bytes", with_header(0x6D, 0, {data.begin(), data.begin() + 5}), true, {}},
      {"stream cut short", with_header(0x6D, kernel.size(), {data.begin(), data.begin() + data.size() / 2}), false, {}},
      {"first range-coder byte not 0", with_header(0x6D, kernel.size(), first_byte), true, kernel},
      {"bytes after the stream", with_header(0x6D, kernel.size(), appended), true, kernel},
      {"end marker before the size", with_header(0x6D, 1000, abc), true, {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}},
      {"size below the content, cutting a match", with_header(0x6D, 5, abc), true, {'a', 'b', 'c', 'a', 'b'}},
      {"first symbol a match", with_header(0x6D, 100, match_first.finish()), false, {}},
      {"match back to the first byte", with_header(0x6D, 10, symbols_with_marker("kernel", 6, 4)), true, kernel_bytes},
      {"match one byte further back", with_header(0x6D, 10, symbols_with_marker("kernel", 7, 4)), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [image, boot] = boot_stream(c.stream);
    EXPECT_TRUE(boot.report.uart_violations.empty());
    const auto size = static_cast<uint32_t>(host::parse_stream_header(c.stream).uncompressed_size);
    if (!c.good) {
      EXPECT_EQ(boot.report.outcome, Outcome::halted);
      EXPECT_EQ(boot.console(), data_error_console());
      EXPECT_EQ(boot.report.cache_runs.size(), 1u) << "no sync over the kernel after a data error";
      continue;
    }
    ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered);
    EXPECT_EQ(boot.console(), good_boot_console());
    auto expected = before_decoding(image, size + 64);
    std::copy(c.content.begin(), c.content.end(), expected.begin());
    EXPECT_EQ(boot.memory(TAVRINE_KERNEL_LOAD_ADDRESS, size + 64), expected)
        << "the produced bytes, then the kernel area as it was";
    // The sync covers the size the header announces, whatever was produced.
    ASSERT_EQ(boot.report.cache_runs.size(), size == 0 ? 1u : 2u);
    if (size != 0) {
      EXPECT_EQ(boot.report.cache_runs.back().lines, (size + 31) / 32);
    }
    // The cursor stays where the header left it.
    EXPECT_EQ(boot.word(image.extent_end() + 4), image.payload_start() + 13);
  }
}

TEST(Decoding, NothingToProduceStillSetsEveryCell) {
  const auto data = lzma_data(packed(kernel_like_bytes(1000)));
  // The counts follow 1846 + (768 << (lc + lp)): 1846 + 768 = 2614 for 0x00 and 1846 + 6144 = 7990
  // for 0x6D. The data was packed for 0x6D, which does not matter for 0x00 because no symbol is
  // decoded at size 0.
  for (auto [properties, cells] : {std::pair{uint8_t{0x00}, 2614u}, std::pair{uint8_t{0x6D}, 7990u}}) {
    const auto [image, boot] = boot_stream(with_header(properties, 0, data));
    ASSERT_EQ(boot.report.outcome, Outcome::kernel_entered);
    const auto words = boot.memory(image.stack_top(), 4 * (cells + 1));
    // Each cell is a little-endian word that must hold 0x400, the LZMA starting probability of one
    // half on a scale of 2048.
    for (uint32_t i = 0; i < cells; ++i)
      ASSERT_EQ(words[4 * i] | words[4 * i + 1] << 8 | words[4 * i + 2] << 16 | words[4 * i + 3] << 24, 0x400u) << i;
    EXPECT_EQ(boot.word(image.stack_top() + 4 * cells), ram_fill);
  }
}

}  // namespace
}  // namespace tavrine::testing

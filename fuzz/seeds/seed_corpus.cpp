/*
 * Builds in memory the starting inputs of six fuzz targets, each input a named byte vector. One
 * builder per target makes its seeds from encoded sample data, hand-coded LZMA symbols, literal
 * bytes and files in the fixture folders, and seed_corpora pairs each result with the target's
 * name. The builders keep no state between calls, and the image-stream corpus starts from the
 * whole lzma_in_place one. A seed's name becomes a file name in write_seeds.cpp and part of a test
 * name in replay_test.cpp, so it must be unique within its corpus, even with its punctuation
 * turned into underscores.
 */
#include "fuzz/seeds/seed_corpus.h"

#include <algorithm>
#include <filesystem>

#include "host/input_file.h"
#include "host/loader_image.h"
#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "platform/memory_map.h"
#include "tests/support/kernel_like_bytes.h"
#include "tests/support/lzma_symbol_writer.h"

namespace tavrine::fuzz {
namespace {

namespace fs = std::filesystem;
using testing::LzmaSymbolWriter;

// Small enough that a mutation runs in well under a millisecond, large enough for matches at
// many distances.
constexpr size_t kernel_sizes[] = {0, 1, 700, 6000};

// Puts a header before the writer's data. The size is the caller's to choose and need not match
// what the symbols decode to, which is how the streams that disagree with their header are made.
std::vector<std::uint8_t> with_header(const LzmaSymbolWriter& writer, std::uint8_t properties, std::uint64_t size) {
  // Finishing a copy leaves the caller's writer open, so the same symbols can go under several
  // headers.
  LzmaSymbolWriter copy = writer;
  return host::lzma_stream({.properties = properties, .dictionary_size = 1u << 16, .uncompressed_size = size},
                           copy.finish());
}

// Whole .lzma streams: what the loader's payload holds.
std::vector<Seed> stream_seeds() {
  std::vector<Seed> seeds;
  // The set 8, 4, 4 gives the highest properties byte that is accepted: (4 * 5 + 4) * 9 + 8 = 224.
  const struct { unsigned lc, lp, pb; } properties[] = {{1, 2, 2}, {0, 0, 0}, {3, 0, 2}, {8, 4, 4}, {4, 4, 0}};
  for (const size_t size : kernel_sizes) {
    for (const auto [lc, lp, pb] : properties) {
      for (const bool end_marker : {false, true}) {
        seeds.push_back({"sdk-" + std::to_string(size) + "-lc" + std::to_string(lc) + "lp" + std::to_string(lp) + "pb" +
                             std::to_string(pb) + (end_marker ? "-marker" : ""),
                         host::lzma_encode(testing::kernel_like_bytes(size, static_cast<std::uint32_t>(size)),
                                           {.lc = lc, .lp = lp, .pb = pb, .dict_bits = 16, .end_marker = end_marker})});
      }
    }
  }

  // Must state the same lc, lp and pb as the writers below, or the decoder would read their
  // symbols with other contexts: (2 * 5 + 2) * 9 + 1 = 109.
  const std::uint8_t default_properties = host::properties_byte({.lc = 1, .lp = 2, .pb = 2});
  LzmaSymbolWriter forms(1, 2, 2);
  for (const char c : std::string("kernel")) forms.literal(static_cast<std::uint8_t>(c));
  forms.match(6, 4);
  forms.rep(0, 3);
  forms.short_rep();
  // Only one match comes before, so repeats 1 to 3 each take one of LZMA's starting distances,
  // which point at the previous byte.
  forms.rep(1, 2);
  forms.rep(2, 5);
  // 273 is the longest length that LZMA can code.
  forms.rep(3, 273);
  forms.literal('x');
  seeds.push_back({"writer-every-form", with_header(forms, default_properties, forms.output().size())});
  // Nine bytes end the output after the six literals, in the middle of the match.
  seeds.push_back({"writer-cut-by-the-size", with_header(forms, default_properties, 9)});
  LzmaSymbolWriter marked = forms;
  marked.end_marker();
  // The symbols give fewer than 300 bytes, so the marker comes while the header still promises
  // more.
  seeds.push_back({"writer-end-marker-before-the-size", with_header(marked, default_properties, 1000)});
  for (const auto& [name, first] : {std::pair{"writer-first-symbol-a-match", 0}, std::pair{"writer-first-symbol-a-repeat", 1}}) {
    // With no output yet, both a match and a repeat point before the first byte. The literal after
    // them gives a decoder that wrongly goes on something to read.
    LzmaSymbolWriter invalid(1, 2, 2);
    if (first == 0) invalid.match(1, 2);
    else invalid.short_rep();
    invalid.literal('z');
    seeds.push_back({name, with_header(invalid, default_properties, 10)});
  }

  for (const auto& entry : fs::directory_iterator(TAVRINE_RELIABILITY_FIXTURES))
    if (entry.path().extension() == ".lzma")
      seeds.push_back({"saved-" + entry.path().stem().string(), host::read_file(entry.path())});
  seeds.push_back({"default-image-payload", host::read_loader_image(TAVRINE_DEFAULT_IMAGE_DIR).read_payload_stream()});
  return seeds;
}

// Streams and near-streams for tavrine-image's checks: the streams above, and headers at each
// edge of what the checks refuse.
std::vector<Seed> checked_stream_seeds() {
  std::vector<Seed> seeds = stream_seeds();
  // The pairs straddle a limit: the kernel area's size and one more, properties 224 and 225. In
  // the last header the low 32 bits of the size are zero, so a check that read only those would
  // see an empty kernel.
  const struct {
    const char* name;
    host::StreamHeader header;
  } headers[] = {
      {"header-largest-kernel", {0x5D, 1u << 21, TAVRINE_KERNEL_AREA_SIZE}},
      {"header-kernel-one-too-large", {0x5D, 1u << 21, TAVRINE_KERNEL_AREA_SIZE + 1}},
      {"header-unknown-size", {0x5D, 1u << 21, host::lzma_unknown_size}},
      {"header-properties-224", {224, 0, 100}},
      {"header-properties-225", {225, 0, 100}},
      {"header-high-half-set", {0x5D, 0, std::uint64_t{1} << 32}},
  };
  for (const auto& [name, header] : headers) seeds.push_back({name, host::lzma_stream(header)});
  // One byte short of the 13-byte header.
  seeds.push_back({"twelve-bytes", std::vector<std::uint8_t>(12, 0x5D)});
  return seeds;
}

// The packing target's input: lc, lp, pb and the dictionary's power of two above 12, then the
// kernel.
std::vector<Seed> packing_seeds() {
  std::vector<Seed> seeds;
  // Each value is below the modulus that the target applies to it, so it arrives unchanged; a last
  // byte of 4 means a dictionary of 2^16 bytes.
  const std::uint8_t settings[][4] = {{1, 2, 2, 4}, {0, 0, 0, 0}, {8, 4, 4, 6}, {3, 0, 2, 2}};
  const auto sample = host::read_file(TAVRINE_SAMPLE_KERNEL_BIN);
  for (const auto& s : settings) {
    // The dictionary is not in the name, so two rows must differ in lc, lp or pb.
    const std::string name = "lc" + std::to_string(s[0]) + "lp" + std::to_string(s[1]) + "pb" + std::to_string(s[2]);
    // No size 0 here: the target returns at once when nothing follows the four settings.
    for (const size_t size : {std::size_t{1}, std::size_t{700}, std::size_t{6000}}) {
      Seed seed{name + "-kernel-like-" + std::to_string(size), {s, s + 4}};
      const auto kernel = testing::kernel_like_bytes(size, static_cast<std::uint32_t>(size));
      seed.bytes.insert(seed.bytes.end(), kernel.begin(), kernel.end());
      seeds.push_back(std::move(seed));
    }
    Seed seed{name + "-sample-kernel", {s, s + 4}};
    seed.bytes.insert(seed.bytes.end(), sample.begin(), sample.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

// Raw images for the delivered ELF writer: the default image's and small ones.
std::vector<Seed> raw_image_seeds() {
  return {{"default-image", host::read_loader_image(TAVRINE_DEFAULT_IMAGE_DIR).read_raw_image()},
          {"one-byte", {0x00}},
          {"one-word", {0xFF, 0xFF, 0x00, 0x10}},
          {"kernel-like", testing::kernel_like_bytes(3000)}};
}

// ELF files for the simulator's load: the default image's two, the simulator's test programs and
// the console's.
std::vector<Seed> elf_seeds() {
  const auto image = host::read_loader_image(TAVRINE_DEFAULT_IMAGE_DIR);
  std::vector<Seed> seeds = {{"default-image", host::read_file(image.delivered_elf())},
                             {"default-image-debug", host::read_file(image.debug_elf())}};
  for (const auto& dir : {TAVRINE_SIM_FIXTURE_DIR, TAVRINE_CONSOLE_TEST_PROGRAM_DIR}) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".elf") files.push_back(entry.path());
    // Directory iteration has no set order; sorting keeps the corpus the same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) seeds.push_back({"program-" + file.stem().string(), host::read_file(file)});
  }
  return seeds;
}

// tavrine-sim's command lines as the tests and the README write them, NUL between the arguments.
std::vector<Seed> command_line_seeds() {
  const std::vector<std::vector<std::string>> lines = {
      {"loader.elf"},
      {"--help"},
      {"--args", "0,1,2,3", "--ram", "64", "--fill", "0xDEADBEEF", "loader.elf"},
      {"--raw", "loader.bin", "--load-address", "0x80001000"},
      {"--status", "0x00400004", "--uart-busy-reads", "4", "--uart-busy-at-start", "9", "loader.elf"},
      {"--kernel-entry", "0x80001000", "--follow", "--max-insns", "1000000", "--count", "--trace-cache", "x.elf"},
      {"--watch-read", "0x80001000-0x80002000", "--watch-write", "0x82000000-0x82001000", "--watch-from",
       "0x82000000-0x82100000", "x.elf"},
      {"--dump", "0x80001000:64:kernel.bin", "--dump", "0xA0001000:4:word.bin", "--json", "report.json", "x.elf"},
      {"--ram", "1", "--dump", "0x800FFFFC:8:edge.bin", "x.elf"},
  };
  std::vector<Seed> seeds;
  for (size_t i = 0; i < lines.size(); ++i) {
    Seed seed{"line-" + std::to_string(i), {}};
    for (size_t a = 0; a < lines[i].size(); ++a) {
      // The NUL only separates: none follows the last argument, so a line of one argument holds no
      // NUL.
      if (a > 0) seed.bytes.push_back(0);
      seed.bytes.insert(seed.bytes.end(), lines[i][a].begin(), lines[i][a].end());
    }
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

}  // namespace

// The target names must equal the FUZZ_TARGET_NAME that the replay test compares with, or that
// target replays no seeds. Each call builds all the corpora afresh, so a fixture folder that
// cannot be opened fails the call for every target.
std::vector<Corpus> seed_corpora() {
  return {{"lzma_in_place", stream_seeds()},
          {"image_stream", checked_stream_seeds()},
          {"kernel_packing", packing_seeds()},
          {"delivered_elf", raw_image_seeds()},
          {"sim_elf", elf_seeds()},
          {"sim_command_line", command_line_seeds()}};
}

}  // namespace tavrine::fuzz

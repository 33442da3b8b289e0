// The raw image as the loader runs it: whole instructions from offset 0, then the message area
// with every string on a 4-byte boundary and zero fill, then the payload stream to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "host/cross_tools.h"
#include "host/input_file.h"
#include "host/program_runner.h"
#include "tests/boot/loader_images.h"

namespace tavrine::testing {
namespace {


const std::vector<std::string> messages = {
    "",
    "fatal error in lp_Print!",
    "\n\nTavrine kernel loader for MIPS based SoC\n",
    "Copyright (C) 2026 The Tavrine developers\n",
    "Incorrect LZMA stream properties!\n",
    "\nSystem halted!\n",
    "Decompressing kernel... ",
    "done!\n",
    "failed, ",
    "data error!\n",
    "Starting kernel at %08x...\n\n",
};

size_t footprint(const std::string& message) { return (message.size() + 1 + 3) & ~size_t{3}; }

TEST(ImageLayout, CodeThenMessagesThenPayloadToTheEnd) {
  for (size_t payload_size : {3000u, 3001u, 3002u, 3003u}) {
    SCOPED_TRACE(payload_size);
    auto stream = packed(kernel_like_bytes(20000));
    stream.resize(std::max(stream.size(), payload_size), 0);  // trailing bytes are left alone
    stream.resize(payload_size);
    const auto image = build_image(stream, true);
    const std::vector<uint8_t> raw = host::read_file(image.raw_image());

    const uint32_t payload_offset = image.payload_start() - TAVRINE_LINK_BASE;
    ASSERT_EQ(raw.size(), payload_offset + stream.size()) << "nothing after the payload";
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), raw.begin() + payload_offset));
    EXPECT_EQ(payload_offset % 4, 0u);

    size_t area = 0;
    for (const auto& m : messages) area += footprint(m);
    const size_t code_size = payload_offset - area;
    EXPECT_EQ(code_size % 4, 0u);
    EXPECT_EQ(image.symbol("startup"), TAVRINE_LINK_BASE) << "the entry routine first";

    // Every string sits on a 4-byte boundary inside the message area, NUL and zero fill after it;
    // the empty string has a zero word of its own.
    const std::string_view area_text(reinterpret_cast<const char*>(raw.data()) + code_size, area);
    std::vector<bool> claimed(area / 4, false);
    auto longest_first = messages;  // a short string's bytes may stand inside a longer one's fill
    std::sort(longest_first.begin(), longest_first.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& m : longest_first) {
      SCOPED_TRACE(::testing::Message() << "message \"" << m << "\"");
      std::string padded = m;
      padded.resize(footprint(m), '\0');
      size_t at = 0;
      while (at + padded.size() <= area && (claimed[at / 4] || area_text.substr(at, padded.size()) != padded)) at += 4;
      ASSERT_LE(at + padded.size(), area) << "not found on a 4-byte boundary";
      for (size_t word = at / 4; word < (at + padded.size()) / 4; ++word) claimed[word] = true;
    }
    EXPECT_TRUE(std::all_of(claimed.begin(), claimed.end(), [](bool c) { return c; }))
        << "the message area holds the strings and nothing else";
  }
}

TEST(ImageLayout, MemoryMapFollowsTheImageEnd) {
  const auto stream = packed(kernel_like_bytes(30000));
  const auto sized = [&](size_t size) {
    auto s = stream;
    s.resize(size);
    return build_image(s, true);
  };
  // The code and messages do not depend on the payload: find the size that ends the image on a
  // cache-line boundary, then take one byte more.
  const uint32_t probe_end = sized(4000).payload_end();
  const size_t on_boundary = 4000 + (32 - probe_end % 32) % 32;
  const struct { size_t size; uint32_t alignment_bytes; } cases[] = {{on_boundary, 0}, {on_boundary + 1, 31}};
  for (const auto& c : cases) {
    const auto image = sized(c.size);
    EXPECT_EQ(image.extent_end(), image.payload_end() + c.alignment_bytes + TAVRINE_RESERVE_SIZE) << c.size;
    EXPECT_EQ(image.variable_area_end(), image.extent_end() + TAVRINE_VARIABLE_AREA_SIZE);
    EXPECT_EQ(image.stack_top(), image.variable_area_end() + TAVRINE_STACK_SIZE);
  }
}

// Each routine lies between the begin and end symbols of the phase it declares
// (platform/boot_phase.h); the boot steps lie outside every counted phase.
TEST(ImageLayout, EachRoutineLiesInThePhaseItDeclares) {
  const auto image = default_image();
  const char* const phases[] = {"console", "kernel_sync", "decoder_call", "decoder"};
  const struct {
    const char* routine;
    const char* phase;  // "" for the boot steps
  } cases[] = {
      {"boot_main", ""}, {"run_boot", ""}, {"payload_cursor_setup", ""}, {"payload_read_byte", ""},
      {"read_lzma_header", ""}, {"decode_kernel", ""}, {"_Z9halt_bootv", ""},
      {"console_printf", "console"}, {"lp_Print", "console"}, {"print_number", "console"},
      {"console_write", "console"}, {"console_putc", "console"},
      {"cache_line_sync", "kernel_sync"},
      {"lzma_decode_in_place", "decoder_call"},
      {"memcpy", "decoder"}, {"LzmaDec_DecodeToDic", "decoder"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.routine);
    const uint32_t address = image.symbol(c.routine);
    for (const std::string phase : phases) {
      const bool inside = address >= image.symbol("phase_" + phase + "_begin") &&
                          address < image.symbol("phase_" + phase + "_end");
      EXPECT_EQ(inside, phase == c.phase) << phase;
    }
  }
}

// The decoder's phase gathers what no other phase claims: the SDK's routines, and no routine of
// the loader's own but memcpy.
TEST(ImageLayout, TheDecoderPhaseHoldsTheSdkDecoderAndMemcpy) {
  const auto image = default_image();
  const uint32_t begin = image.symbol("phase_decoder_begin");
  const uint32_t end = image.symbol("phase_decoder_end");
  for (const host::Symbol& symbol : image.symbols.all()) {
    const std::string& name = symbol.name;
    if (symbol.address < begin || symbol.address >= end || name.starts_with("phase_")) continue;
    EXPECT_TRUE(name.starts_with("Lzma") || name == "memcpy") << name << " lies in the decoder's phase";
  }
}

// The link keeps data out of the image: an object that brings a data section makes it fail.
TEST(ImageLayout, LinkRefusesDataSections) {
  const auto image = build_image(packed(kernel_like_bytes(1000)));
  const auto dir = image.dir.parent_path();
  const std::string kit = TAVRINE_LOADER_KIT_DIR;
  const auto links_with = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"-T", kit + "/loader.ld", "--orphan-handling=error", "-o",
                                          (dir / "linked.elf").string(), kit + "/startup.o"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(kit + "/libtavrine-loader.a");
    return host::run_program({.program = host::cross_ld, .arguments = arguments, .directory = dir}).succeeded();
  };
  ASSERT_TRUE(links_with({})) << "the kit links on its own";
  for (const char* section : {".data", ".rodata", ".bss", ".sdata"}) {
    SCOPED_TRACE(section);
    const auto object = dir / (std::string("extra") + section + ".o");
    ASSERT_TRUE(host::run_program({.program = host::cross_objcopy,
                                   .arguments = {"-I", "binary", "-O", "elf32-tradlittlemips", "-B", "mips",
                                                 "--rename-section", std::string(".data=") + section,
                                                 image.raw_image().string(), object.string()},
                                   .directory = dir})
                    .succeeded());
    EXPECT_FALSE(links_with({object.string()}));
  }
}

}  // namespace
}  // namespace tavrine::testing

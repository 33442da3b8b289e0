// The order in which a boot writes the variable area, seen on the simulated board: a write watch
// on the area gives every store with the routine that made it, and a read watch on the stream
// header gives the header reads (loads from the payload) that the stores must fall between.
//
// The board keeps only the first few dozen watch hits, so the words are watched in two boots:
// the payload cursor with kernel_addr, then the header's words with the header reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/loader_image.h"
#include "sim/simulator.h"

namespace {

using tavrine::host::LoaderImage;
using tavrine::sim::AccessKind;
using tavrine::sim::AddressRange;

constexpr uint32_t header_size = 13;
constexpr uint32_t word_size = 4;

// The words in address order, as the variable area holds them.
const char* const word_names[] = {"payload_remaining", "payload_ptr", "lc",          "lp",
                                  "pb",                "workspace",   "kernel_size", "kernel_addr"};
enum Word : uint32_t { payload_remaining, payload_ptr, lc, lp, pb, workspace, kernel_size, kernel_addr };

class VariableAreaOrder : public testing::Test {
 protected:
  static void SetUpTestSuite() { image_ = new LoaderImage(tavrine::host::read_loader_image(TAVRINE_DEFAULT_IMAGE_DIR)); }
  static void TearDownTestSuite() { delete image_; }

  static AddressRange words(Word first, Word last) {
    const uint32_t area = image_->variable_area();
    return {area + first * word_size, area + (last + 1) * word_size};
  }

  // The routine whose code holds `pc`, by the debug file's symbols.
  static std::string routine_at(uint32_t pc) {
    for (const auto& symbol : image_->symbols.all())
      if (symbol.is_code() && pc >= symbol.address && pc < symbol.address + symbol.size) return symbol.name;
    return "no routine";
  }

  // Boots the default image with the watches armed once run_boot is entered, so that the entry
  // routine's zeroing of the area is not among them, and describes each hit in boot order.
  static std::vector<std::string> watched_boot(std::vector<AddressRange> writes, std::vector<AddressRange> reads) {
    tavrine::sim::BoardConfig config;
    const auto& run_boot = image_->symbols.named("run_boot");
    config.watches.armed_from = AddressRange{run_boot.address, run_boot.address + run_boot.size};
    config.watches.writes = std::move(writes);
    config.watches.reads = std::move(reads);
    tavrine::sim::Simulator board(config);
    board.load_elf(image_->delivered_elf());
    const auto report = board.run();
    EXPECT_EQ(report.outcome, tavrine::sim::Outcome::kernel_entered);
    EXPECT_LE(report.watch_count, tavrine::sim::max_watch_hits) << "the board kept only the first hits";

    std::vector<std::string> events;
    for (const auto& hit : report.watch_hits) {
      const std::string by = " by " + routine_at(hit.pc);
      if (hit.kind == AccessKind::read) {
        events.push_back("read header byte " + std::to_string(hit.address - image_->payload_start()) + by);
      } else {
        const uint32_t offset = hit.address - image_->variable_area();
        const bool whole_word = offset % word_size == 0 && hit.size == word_size;
        events.push_back(std::string("write ") + (whole_word ? word_names[offset / word_size] : "part of a word") + by);
      }
    }
    return events;
  }

  static void add_header_reads(std::vector<std::string>& events, uint32_t first, uint32_t last) {
    for (uint32_t byte = first; byte <= last; ++byte)
      events.push_back("read header byte " + std::to_string(byte) + " by payload_read_byte");
  }

  static LoaderImage* image_;
};

LoaderImage* VariableAreaOrder::image_ = nullptr;

// kernel_addr, then the cursor set-up (payload_ptr, then payload_remaining), then one decrement
// and one increment for each of the 13 header bytes; the decoder writes neither word.
TEST_F(VariableAreaOrder, CursorWordsAfterKernelAddrPointerFirst) {
  const auto events = watched_boot({words(payload_remaining, payload_ptr), words(kernel_addr, kernel_addr)}, {});

  std::vector<std::string> expected = {"write kernel_addr by run_boot", "write payload_ptr by payload_cursor_setup",
                                       "write payload_remaining by payload_cursor_setup"};
  for (uint32_t byte = 0; byte < header_size; ++byte) {
    expected.push_back("write payload_remaining by payload_read_byte");
    expected.push_back("write payload_ptr by payload_read_byte");
  }
  EXPECT_EQ(events, expected);
}

// kernel_size between header reads 8 and 9; pb, lp, lc after the last header read; workspace
// last, by the decoder set-up.
TEST_F(VariableAreaOrder, HeaderWordsBetweenTheHeaderReads) {
  const uint32_t header = image_->payload_start();
  const auto events = watched_boot({words(lc, kernel_size)}, {{header, header + header_size}});

  std::vector<std::string> expected;
  add_header_reads(expected, 0, 8);
  expected.push_back("write kernel_size by read_lzma_header");
  add_header_reads(expected, 9, 12);
  for (const char* word : {"pb", "lp", "lc"}) expected.push_back(std::string("write ") + word + " by read_lzma_header");
  expected.push_back("write workspace by decode_kernel");
  EXPECT_EQ(events, expected);
}

}  // namespace

// The stream header as the loader takes it: the properties split, the kernel size, the cursor
// after 13 bytes, and the refusal of a properties byte of 225 or more.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/host/board_double.h"
#include "unpack/boot_steps.h"
#include "unpack/variable_area.h"

// The linker provides these on the board; here each test sets the cursor itself.
volatile VariableArea variable_area;
const uint8_t payload_start[1] = {};
const uint8_t payload_end[1] = {};
uint8_t stack_top[1];

namespace {

using Header = std::array<uint8_t, 13>;

// Multi-byte fields are stored low byte first: a size_low of 1234, which is 0x4D2, puts 0xD2 in
// h[5] and 0x04 in h[6].
Header header(uint8_t properties, uint32_t dictionary, uint32_t size_low, uint32_t size_high = 0) {
  Header h{properties};
  for (int i = 0; i < 4; ++i) {
    h[1 + i] = static_cast<uint8_t>(dictionary >> (8 * i));
    h[5 + i] = static_cast<uint8_t>(size_low >> (8 * i));
    h[9 + i] = static_cast<uint8_t>(size_high >> (8 * i));
  }
  return h;
}

// The whole area is cleared first, so that no value left by an earlier case can satisfy a check.
// Only the address of the stream is kept, so its bytes must outlive the call that reads them.
void point_cursor_at(const uint8_t* stream, uint32_t length) {
  const_cast<VariableArea&>(variable_area) = VariableArea{};
  variable_area.payload_ptr = reinterpret_cast<uintptr_t>(stream);
  variable_area.payload_remaining = length;
}

class LzmaHeader : public testing::Test {
 protected:
  void SetUp() override { board_double::reset(); }
};

TEST_F(LzmaHeader, PropertiesSplitIntoLcLpPb) {
  // The byte is (pb * 5 + lp) * 9 + lc. For 0x6D, 109 = 2 * 45 + 19 gives pb 2, and 19 = 2 * 9 + 1
  // gives lp 2 and lc 1. The neighbours 0x08, 0x09 and 0x2C, 0x2D lie on either side of a carry,
  // into lp and into pb.
  const struct { uint8_t properties; uint32_t lc, lp, pb; } cases[] = {
      {0x00, 0, 0, 0}, {0x08, 8, 0, 0}, {0x09, 0, 1, 0}, {0x2C, 8, 4, 0},
      {0x2D, 0, 0, 1}, {0x6D, 1, 2, 2}, {0x80, 2, 4, 2}, {0xE0, 8, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "properties 0x" << std::hex << int(c.properties));
    const auto h = header(c.properties, 0x00200000, 1234);
    point_cursor_at(h.data(), h.size());
    read_lzma_header();
    EXPECT_EQ(variable_area.lc, c.lc);
    EXPECT_EQ(variable_area.lp, c.lp);
    EXPECT_EQ(variable_area.pb, c.pb);
    EXPECT_EQ(board_double::transmitted(), "") << "an accepted header prints nothing";
  }
}

TEST_F(LzmaHeader, ShippedHeaderLeavesTheCursorOnTheLzmaData) {
  // A stream of 0x4E3FE8 bytes: header, then its LZMA data.
  std::vector<uint8_t> stream(0x4E3FE8, 0xAA);
  // The size bytes 33 71 85 00, read low byte first, are 0x00857133, which is 8745267.
  const Header h = {0x6D, 0x00, 0x00, 0x20, 0x00, 0x33, 0x71, 0x85, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::copy(h.begin(), h.end(), stream.begin());
  point_cursor_at(stream.data(), static_cast<uint32_t>(stream.size()));
  read_lzma_header();
  EXPECT_EQ(variable_area.kernel_size, 8745267u);
  EXPECT_EQ(variable_area.lc, 1u);
  EXPECT_EQ(variable_area.lp, 2u);
  EXPECT_EQ(variable_area.pb, 2u);
  EXPECT_EQ(variable_area.payload_ptr, reinterpret_cast<uintptr_t>(stream.data() + 13));
  EXPECT_EQ(variable_area.payload_remaining, 0x4E3FDBu);
  EXPECT_EQ(variable_area.workspace, 0u) << "the header does not touch the workspace word";
}

TEST_F(LzmaHeader, KernelSizeIsTheLowHalfWhateverTheRest) {
  const struct { uint32_t dictionary, low, high; } cases[] = {
      {0, 0, 0}, {0xFFFFFFFF, 0x01FFF000, 0}, {0x12345678, 0xFFFFFFFF, 0xFFFFFFFF}, {1, 0x80000001, 7},
  };
  for (const auto& c : cases) {
    // 0x5D is 93, so lc 3, lp 0 and pb 2: a valid byte, which keeps the properties check from
    // halting before the size and cursor are compared.
    const auto h = header(0x5D, c.dictionary, c.low, c.high);
    point_cursor_at(h.data(), h.size());
    read_lzma_header();
    EXPECT_EQ(variable_area.kernel_size, c.low);
    EXPECT_EQ(variable_area.payload_remaining, 0u) << "a header alone leaves nothing to read";
    EXPECT_EQ(variable_area.payload_ptr, reinterpret_cast<uintptr_t>(h.data() + 13));
  }
}

TEST_F(LzmaHeader, PropertiesOf225OrMoreHaltWithTheirMessage) {
  // Nine values of lc, five of lp and five of pb make 225 combinations, numbered 0 to 224, so 0xE1
  // is the first byte that stands for none.
  for (unsigned properties : {0xE1u, 0xE2u, 0xF0u, 0xFFu}) {
    SCOPED_TRACE(properties);
    board_double::reset();
    const auto h = header(static_cast<uint8_t>(properties), 0, 0x4242);
    point_cursor_at(h.data(), h.size());
    // The halt arrives here as an exception, so the test gets control back and can look at what
    // was stored before it.
    EXPECT_THROW(read_lzma_header(), board_double::Halted);
    EXPECT_EQ(board_double::transmitted(), "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r");
    EXPECT_EQ(variable_area.kernel_size, 0x4242u) << "the size is stored before the check";
    EXPECT_EQ(variable_area.payload_remaining, 0u) << "all 13 bytes are read before the check";
    EXPECT_EQ(variable_area.lc + variable_area.lp + variable_area.pb, 0u) << "nothing is split";
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "host/hex.h"
#include "platform/host/board_double.h"

namespace {

using namespace std::string_literals;

const std::string fatal = "fatal error in lp_Print!";

// One argument word: a number, or a string that the test registers with the board double.
struct Argument {
  uint32_t word = 0;
  std::optional<std::string> text;
};
Argument word(uint32_t value) { return {value, std::nullopt}; }
Argument str(std::string text) { return {0, std::move(text)}; }

struct FormatCase {
  std::string format;
  std::vector<Argument> arguments;
  std::string uart;  // every byte the UART receives
  bool halts = false;
};

// Quoted, other bytes than printable ASCII as \xNN, and cut short with its length when long: the
// case's name in the test list, which one line of plain text must hold.
std::string shown(const std::string& text) {
  constexpr size_t longest_shown = 16;  // enough to tell the cases apart, with the length
  std::string quoted = "\"";
  for (const char c : text.substr(0, longest_shown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += c;
    } else {
      quoted += "\\x" + tavrine::host::hex_digits(byte, 2);
    }
  }
  quoted += "\"";
  if (text.size() > longest_shown) quoted += "... (" + std::to_string(text.size()) + " bytes)";
  return quoted;
}

// The format and its arguments, which together tell the cases apart.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << shown(c.format);
  for (const Argument& a : c.arguments) {
    if (a.text) {
      *os << ' ' << shown(*a.text);
    } else {
      *os << ' ' << tavrine::host::hex(a.word);
    }
  }
}

FormatCase halting(std::string format, std::vector<Argument> arguments, std::string before) {
  return {std::move(format), std::move(arguments), before + fatal, true};
}

class LpPrint : public testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override { board_double::reset(); }

  // Runs the case and returns whether the board halted.
  bool run(const FormatCase& c) {
    std::vector<uint32_t> words;
    for (const Argument& a : c.arguments)
      words.push_back(a.text ? board_double::register_string(*a.text) : a.word);
    words.push_back(0);  // keeps data() valid for a format that takes no word
    try {
      lp_Print(c.format.c_str(), words.data());
    } catch (const board_double::Halted&) {
      return true;
    }
    return false;
  }
};

TEST_P(LpPrint, SendsTheFormattedText) {
  const FormatCase& c = GetParam();
  const bool halted = run(c);
  EXPECT_EQ(halted, c.halts);
  EXPECT_EQ(board_double::transmitted(), c.uart);
}

INSTANTIATE_TEST_SUITE_P(EdgeCaseTable, LpPrint, testing::Values(
    FormatCase{"[%d]", {word(0x2A)}, "[42]"},
    FormatCase{"[%d]", {word(0xFFFFFFD6)}, "[-42]"},
    FormatCase{"[%d]", {word(0x80000000)}, "[-2147483648]"},
    FormatCase{"[%u]", {word(0xFFFFFFFF)}, "[4294967295]"},
    FormatCase{"[%o]", {word(0x8)}, "[10]"},
    FormatCase{"[%b]", {word(0x5)}, "[101]"},
    FormatCase{"[%x]", {word(0xABC)}, "[abc]"},
    FormatCase{"[%X]", {word(0xABC)}, "[ABC]"},
    FormatCase{"[%ld]", {word(0xFFFFFFFF)}, "[-1]"},
    FormatCase{"[%8x]", {word(0xABC)}, "[     abc]"},
    FormatCase{"[%-8x]", {word(0xABC)}, "[abc     ]"},
    FormatCase{"[%08x]", {word(0xABC)}, "[00000abc]"},
    FormatCase{"[%-08x]", {word(0xABC)}, "[abc     ]"},
    FormatCase{"[%06d]", {word(0xFFFFFFD6)}, "[-00042]"},
    FormatCase{"[%-6d]", {word(0xFFFFFFD6)}, "[-42   ]"},
    FormatCase{"[%5.2d]", {word(0x2A)}, "[   42]"},
    FormatCase{"[%00d]", {word(0x3)}, "[3]"},
    FormatCase{"[%007d]", {word(0x3)}, "[0000003]"},
    FormatCase{"[%c]", {word(0x141)}, "[A]"},
    FormatCase{"[%3c]", {word(0x41)}, "[  A]"},
    FormatCase{"[%-3c]", {word(0x41)}, "[A  ]"},
    FormatCase{"[%03c]", {word(0x41)}, "[  A]"},
    FormatCase{"[%0c]", {word(0x41)}, "[A]"},
    FormatCase{"[%c]", {word(0x0)}, "[]"},
    FormatCase{"[%2c]", {word(0x0)}, "[ \0]"s},
    FormatCase{"[%5s]", {str("hi")}, "[   hi]"},
    FormatCase{"[%-5s]", {str("hi")}, "[hi   ]"},
    FormatCase{"[%05s]", {str("hi")}, "[   hi]"},
    FormatCase{"[%2s]", {str("hello")}, "[hello]"},
    FormatCase{"[%.3s]", {str("hello")}, "[hello]"},
    FormatCase{"[%3s]", {str("")}, "[   ]"},
    FormatCase{"[%s]", {str("x\ny")}, "[x\n\ry]"},
    FormatCase{"[%%]", {}, "[%]"},
    FormatCase{"[%5%%d]", {word(0x3)}, "[%3]"},
    FormatCase{"[%q%d]", {word(0x7)}, "[q7]"},
    FormatCase{"[%08lx %d]", {word(0x2A)}, "[lx 42]"},
    FormatCase{"[%lld]", {word(0x5)}, "[ld]"},
    FormatCase{"[%l-5d]", {word(0x2A)}, "[42   ]"},
    FormatCase{"[%-l5d]", {word(0x2A)}, "[l5d]"},
    FormatCase{"[%0-6d]", {word(0x2A)}, "[-6d]"},
    FormatCase{"[%--5d]", {word(0x2A)}, "[-5d]"},
    FormatCase{"abc%", {}, "abc"},
    FormatCase{"abc%-5", {}, "abc"},
    FormatCase{"abc%05.3", {}, "abc"},
    FormatCase{"%s=%x;%c%c", {str("k"), word(0xFF), word(0x6F), word(0x6B)}, "k=ff;ok"},
    FormatCase{"[%4294967297d]", {word(0x5)}, "[5]"},
    FormatCase{"[%3000000000d]", {word(0x5)}, "[5]"},
    halting("[%4294967553d]", {word(0x5)}, "["),
    halting("[%257c]", {word(0x41)}, "[")));

// Limits at 256/257 bytes, each literal run and field measured on its own, and the choice for
// a "c" with a (wrapped) negative width: the character alone.
INSTANTIATE_TEST_SUITE_P(FurtherCases, LpPrint, testing::Values(
    FormatCase{"", {}, ""},
    FormatCase{"Starting kernel at %08x...\n\n", {word(0x80001000)},
               "Starting kernel at 80001000...\n\r\n\r"},
    FormatCase{std::string(256, 'a'), {}, std::string(256, 'a')},
    halting(std::string(257, 'a'), {}, ""),
    FormatCase{std::string(256, 'a') + "%d" + std::string(256, 'b'), {word(1)},
               std::string(256, 'a') + "1" + std::string(256, 'b')},
    halting("[%d" + std::string(257, 'b'), {word(1)}, "[1"),
    FormatCase{"[%256d]", {word(0x7)}, "[" + std::string(255, ' ') + "7]"},
    halting("[%257d]", {word(0x7)}, "["),
    halting("[%257s]", {str("hi")}, "["),
    halting("[%-257x]", {word(0x7)}, "["),
    FormatCase{"[%256s]", {str("hi")}, "[" + std::string(254, ' ') + "hi]"},
    FormatCase{"[%-256c]", {word(0x41)}, "[A" + std::string(255, ' ') + "]"},
    FormatCase{"[%s]", {str(std::string(256, 's'))}, "[" + std::string(256, 's') + "]"},
    halting("[%s]", {str(std::string(257, 's'))}, "["),
    halting("[%3s]", {str(std::string(257, 's'))}, "["),
    FormatCase{"%s%s", {str(std::string(200, 'x')), str(std::string(200, 'y'))},
               std::string(200, 'x') + std::string(200, 'y')},
    FormatCase{"[%2147483648c]", {word(0x41)}, "[A]"},
    FormatCase{"[%-4294967295c]", {word(0x41)}, "[A]"},
    FormatCase{"[%\xE9%d\xFF]", {word(3)}, "[\xE9" "3\xFF]"}));

// On the host console_printf packs its arguments into the word array that lp_Print reads.
TEST(ConsolePrintf, HandsItsArgumentsToTheFormatterInOrder) {
  board_double::reset();
  const uint32_t k = board_double::register_string("k");
  console_printf("%s=%x;%c%c %d %u", k, 0xFFu, 'o', 'k', -5, uintptr_t{0x80001000});
  EXPECT_EQ(board_double::transmitted(), "k=ff;ok -5 2147487744");
}

}  // namespace

// The console's test tables, shared by the host tests (against the board double) and the
// freestanding test program that runs them on the simulated board (tests/console/target): the
// bytes console_write sends, the number fields print_number builds and the text lp_Print writes.
// Plain constant data and no library beyond <stddef.h> and <stdint.h>, so that the cross
// compiler takes it as it is.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace console_tables {

// A run of bytes that may hold NULs: the address of the first and the count.
struct Text {
  const char* bytes;
  int32_t size;
};

template <size_t n>
constexpr Text text(const char (&literal)[n]) {
  return {literal, static_cast<int32_t>(n - 1)};
}

// Text made at compile time (runs of one byte, joined pieces), NUL-terminated like a literal.
template <size_t n>
struct FixedText {
  char bytes[n + 1] = {};
  constexpr Text view() const { return {bytes, static_cast<int32_t>(n)}; }
};

template <size_t n>
constexpr FixedText<n> repeated(char byte) {
  FixedText<n> made;
  for (size_t i = 0; i < n; ++i) made.bytes[i] = byte;
  return made;
}

template <size_t n>
constexpr FixedText<n - 1> piece(const char (&literal)[n]) {
  FixedText<n - 1> made;
  for (size_t i = 0; i + 1 < n; ++i) made.bytes[i] = literal[i];
  return made;
}

template <size_t a, size_t b>
constexpr FixedText<a + b> operator+(const FixedText<a>& left, const FixedText<b>& right) {
  FixedText<a + b> made;
  for (size_t i = 0; i < a; ++i) made.bytes[i] = left.bytes[i];
  for (size_t i = 0; i < b; ++i) made.bytes[a + i] = right.bytes[i];
  return made;
}

inline constexpr char fatal_message[] = "fatal error in lp_Print!";

// --- console_write: the bytes given and the words written to the transmit holding register ----

inline constexpr int max_thr_words = 8;

struct ByteRow {
  Text bytes;  // no bytes at all (a null address) for a length that must not be read
  int32_t length;
  uint32_t thr_words[max_thr_words];  // every word written to the holding register, in order
  int32_t thr_count;
};

// Bytes 0x80 to 0xFF arrive sign-extended; the added carriage return is a plain 0x0D. A length of
// 0 or below sends nothing and reads nothing: the rows give no buffer at all.
inline constexpr ByteRow byte_rows[] = {
    {text("ab\n"), 3, {0x61, 0x62, 0x0A, 0x0D}, 4},
    {text("\n\n"), 2, {0x0A, 0x0D, 0x0A, 0x0D}, 4},
    {text("\r\n"), 2, {0x0D, 0x0A, 0x0D}, 3},
    {text("\n"), 1, {0x0A, 0x0D}, 2},
    {text("Q"), 1, {0x51}, 1},
    {text("\0"), 1, {}, 0},
    {text("\0\0"), 2, {0x00, 0x00}, 2},
    {text("A\0"), 2, {0x41, 0x00}, 2},
    {text("\xE9"), 1, {0xFFFFFFE9}, 1},
    {text("\x8A\x7F"), 2, {0xFFFFFF8A, 0x7F}, 2},
    {text("done!\n"), 6, {0x64, 0x6F, 0x6E, 0x65, 0x21, 0x0A, 0x0D}, 7},
    {text("abc"), 2, {0x61, 0x62}, 2},
    {{nullptr, 0}, 0, {}, 0},
    {{nullptr, 0}, -1, {}, 0},
    {{nullptr, 0}, INT32_MIN, {}, 0},
};

// --- print_number: the arguments and the field ---------------------------------------------------

struct NumberRow {
  uint32_t value;
  int32_t base;
  int32_t negative;
  int32_t width;
  int32_t left_justify;
  char pad;
  int32_t upper_case;
  Text field;
};

inline constexpr auto ones_32 = repeated<32>('1');
inline constexpr auto spaces_255_then_7 = repeated<255>(' ') + piece("7");
inline constexpr auto minus_zeros_254_then_7 = piece("-") + repeated<254>('0') + piece("7");
inline constexpr auto minus_7_then_spaces_254 = piece("-7") + repeated<254>(' ');

inline constexpr NumberRow number_worked_examples[] = {
    {42, 10, 0, 0, 0, ' ', 0, text("42")},
    {0, 10, 0, 0, 0, ' ', 0, text("0")},
    {42, 10, 1, 0, 0, ' ', 0, text("-42")},
    {42, 10, 0, 6, 0, ' ', 0, text("    42")},
    {42, 10, 0, 6, 0, '0', 0, text("000042")},
    {42, 10, 1, 6, 0, ' ', 0, text("   -42")},
    {42, 10, 1, 6, 0, '0', 0, text("-00042")},
    {42, 10, 0, 6, 1, ' ', 0, text("42    ")},
    {42, 10, 0, 6, 1, '0', 0, text("42    ")},
    {42, 10, 1, 6, 1, ' ', 0, text("-42   ")},
    {42, 10, 1, 6, 1, '0', 0, text("-42   ")},
    {42, 10, 1, 4, 0, '0', 0, text("-042")},
    {42, 10, 1, 3, 0, '0', 0, text("-42")},
    {42, 10, 1, 2, 0, '0', 0, text("-42")},
    {42, 10, 0, -5, 1, ' ', 0, text("42")},
    {42, 10, 1, -1, 0, '0', 0, text("-42")},
    {0x80000000, 10, 1, 0, 0, ' ', 0, text("-2147483648")},
    {0x80000000, 10, 1, 14, 0, '0', 0, text("-0002147483648")},
    {0xFFFFFFFF, 10, 0, 0, 0, ' ', 0, text("4294967295")},
    {0xFFFFFFFF, 8, 0, 0, 0, ' ', 0, text("37777777777")},
    {255, 8, 0, 0, 0, ' ', 0, text("377")},
    {5, 2, 0, 8, 0, '0', 0, text("00000101")},
    {0xFFFFFFFF, 2, 0, 0, 0, ' ', 0, ones_32.view()},
    {0x80001000, 16, 0, 8, 0, '0', 0, text("80001000")},
    {0xABC, 16, 0, 0, 0, ' ', 0, text("abc")},
    {0xABC, 16, 0, 5, 0, '0', 1, text("00ABC")},
    {0xE1, 16, 0, 4, 0, '0', 1, text("00E1")},
    {0xE1, 16, 0, 4, 1, '0', 1, text("E1  ")},
    {0xE1, 10, 0, 0, 0, ' ', 1, text("225")},
    {0, 10, 1, 0, 0, ' ', 0, text("-0")},
};

// Zero in the other bases, the longest hexadecimal runs, and a width of 256: the whole of the
// formatter's field buffer.
inline constexpr NumberRow number_edge_cases[] = {
    {0, 2, 0, 0, 0, ' ', 0, text("0")},
    {0, 16, 0, 0, 0, ' ', 0, text("0")},
    {0xFFFFFFFF, 16, 0, 0, 0, ' ', 1, text("FFFFFFFF")},
    {0xFEDCBA98, 16, 0, 0, 0, ' ', 0, text("fedcba98")},
    {7, 10, 0, 256, 0, ' ', 0, spaces_255_then_7.view()},
    {7, 10, 1, 256, 0, '0', 0, minus_zeros_254_then_7.view()},
    {7, 10, 1, 256, 1, ' ', 0, minus_7_then_spaces_254.view()},
};

// --- lp_Print: the format, its argument words and the text written ------------------------------

// One argument word: a number, or the address of a NUL-terminated string (`string` set).
struct Argument {
  uint32_t word;
  Text string;
};

constexpr Argument word(uint32_t value) { return {value, {nullptr, 0}}; }
constexpr Argument string(Text text) { return {0, text}; }

inline constexpr int max_arguments = 6;

struct FormatRow {
  Text format;
  Argument arguments[max_arguments];
  int32_t argument_count;
  // What lp_Print hands to console_write, the end mark left out; for a fatal stop, the text
  // before the fatal message.
  Text written;
  // What the UART receives, when it differs from what is written (the fatal message left out).
  Text uart;
  bool halts;
};

constexpr FormatRow row(Text format, Text written) { return {format, {}, 0, written, {nullptr, 0}, false}; }
constexpr FormatRow row(Text format, Argument a, Text written) {
  return {format, {a}, 1, written, {nullptr, 0}, false};
}
constexpr FormatRow halting(Text format, Argument a, Text before) {
  return {format, {a}, 1, before, {nullptr, 0}, true};
}

inline constexpr auto hello = text("hello");
inline constexpr auto hi = text("hi");

// The edge cases of the formatter, in the order the formatter's description lists them.
inline constexpr FormatRow format_edge_cases[] = {
    row(text("[%d]"), word(0x2A), text("[42]")),
    row(text("[%d]"), word(0xFFFFFFD6), text("[-42]")),
    row(text("[%d]"), word(0x80000000), text("[-2147483648]")),
    row(text("[%u]"), word(0xFFFFFFFF), text("[4294967295]")),
    row(text("[%o]"), word(0x8), text("[10]")),
    row(text("[%b]"), word(0x5), text("[101]")),
    row(text("[%x]"), word(0xABC), text("[abc]")),
    row(text("[%X]"), word(0xABC), text("[ABC]")),
    row(text("[%ld]"), word(0xFFFFFFFF), text("[-1]")),
    row(text("[%8x]"), word(0xABC), text("[     abc]")),
    row(text("[%-8x]"), word(0xABC), text("[abc     ]")),
    row(text("[%08x]"), word(0xABC), text("[00000abc]")),
    row(text("[%-08x]"), word(0xABC), text("[abc     ]")),
    row(text("[%06d]"), word(0xFFFFFFD6), text("[-00042]")),
    row(text("[%-6d]"), word(0xFFFFFFD6), text("[-42   ]")),
    row(text("[%5.2d]"), word(0x2A), text("[   42]")),
    row(text("[%00d]"), word(0x3), text("[3]")),
    row(text("[%007d]"), word(0x3), text("[0000003]")),
    row(text("[%c]"), word(0x141), text("[A]")),
    row(text("[%3c]"), word(0x41), text("[  A]")),
    row(text("[%-3c]"), word(0x41), text("[A  ]")),
    row(text("[%03c]"), word(0x41), text("[  A]")),
    row(text("[%0c]"), word(0x41), text("[A]")),
    // The NUL is written alone, with length 1: the lone-NUL rule drops it.
    {text("[%c]"), {word(0x0)}, 1, text("[\0]"), text("[]"), false},
    row(text("[%2c]"), word(0x0), text("[ \0]")),
    row(text("[%5s]"), string(hi), text("[   hi]")),
    row(text("[%-5s]"), string(hi), text("[hi   ]")),
    row(text("[%05s]"), string(hi), text("[   hi]")),
    row(text("[%2s]"), string(hello), text("[hello]")),
    row(text("[%.3s]"), string(hello), text("[hello]")),
    row(text("[%3s]"), string(text("")), text("[   ]")),
    {text("[%s]"), {string(text("x\ny"))}, 1, text("[x\ny]"), text("[x\n\ry]"), false},
    row(text("[%%]"), text("[%]")),
    row(text("[%5%%d]"), word(0x3), text("[%3]")),
    row(text("[%q%d]"), word(0x7), text("[q7]")),
    row(text("[%08lx %d]"), word(0x2A), text("[lx 42]")),
    row(text("[%lld]"), word(0x5), text("[ld]")),
    row(text("[%l-5d]"), word(0x2A), text("[42   ]")),
    row(text("[%-l5d]"), word(0x2A), text("[l5d]")),
    row(text("[%0-6d]"), word(0x2A), text("[-6d]")),
    row(text("[%--5d]"), word(0x2A), text("[-5d]")),
    row(text("abc%"), text("abc")),
    row(text("abc%-5"), text("abc")),
    row(text("abc%05.3"), text("abc")),
    {text("%s=%x;%c%c"), {string(text("k")), word(0xFF), word(0x6F), word(0x6B)}, 4, text("k=ff;ok"), {nullptr, 0},
     false},
    row(text("[%4294967297d]"), word(0x5), text("[5]")),
    row(text("[%3000000000d]"), word(0x5), text("[5]")),
    halting(text("[%4294967553d]"), word(0x5), text("[")),
    halting(text("[%257c]"), word(0x41), text("[")),
};

inline constexpr auto a_256 = repeated<256>('a');
inline constexpr auto a_257 = repeated<257>('a');
inline constexpr auto a_256_d_b_256 = repeated<256>('a') + piece("%d") + repeated<256>('b');
inline constexpr auto a_256_1_b_256 = repeated<256>('a') + piece("1") + repeated<256>('b');
inline constexpr auto d_then_b_257 = piece("[%d") + repeated<257>('b');
inline constexpr auto bracket_255_spaces_7 = piece("[") + repeated<255>(' ') + piece("7]");
inline constexpr auto bracket_254_spaces_hi = piece("[") + repeated<254>(' ') + piece("hi]");
inline constexpr auto bracket_a_255_spaces = piece("[A") + repeated<255>(' ') + piece("]");
inline constexpr auto s_256 = repeated<256>('s');
inline constexpr auto s_257 = repeated<257>('s');
inline constexpr auto bracket_s_256 = piece("[") + repeated<256>('s') + piece("]");
inline constexpr auto x_200 = repeated<200>('x');
inline constexpr auto y_200 = repeated<200>('y');
inline constexpr auto x_200_y_200 = repeated<200>('x') + repeated<200>('y');

// The limits at 256 and 257 bytes, each literal run and field measured on its own; the loader's
// one format with a conversion; a "c" with a (wrapped) negative width, which writes the character
// alone; bytes from 0x80 up as ordinary characters; and more words than the four that travel in
// registers.
inline constexpr FormatRow format_further_cases[] = {
    row(text(""), text("")),
    {text("Starting kernel at %08x...\n\n"), {word(0x80001000)}, 1, text("Starting kernel at 80001000...\n\n"),
     text("Starting kernel at 80001000...\n\r\n\r"), false},
    row(a_256.view(), a_256.view()),
    {a_257.view(), {}, 0, text(""), {nullptr, 0}, true},
    row(a_256_d_b_256.view(), word(1), a_256_1_b_256.view()),
    halting(d_then_b_257.view(), word(1), text("[1")),
    row(text("[%256d]"), word(0x7), bracket_255_spaces_7.view()),
    halting(text("[%257d]"), word(0x7), text("[")),
    halting(text("[%257s]"), string(hi), text("[")),
    halting(text("[%-257x]"), word(0x7), text("[")),
    row(text("[%256s]"), string(hi), bracket_254_spaces_hi.view()),
    row(text("[%-256c]"), word(0x41), bracket_a_255_spaces.view()),
    row(text("[%s]"), string(s_256.view()), bracket_s_256.view()),
    halting(text("[%s]"), string(s_257.view()), text("[")),
    halting(text("[%3s]"), string(s_257.view()), text("[")),
    {text("%s%s"), {string(x_200.view()), string(y_200.view())}, 2, x_200_y_200.view(), {nullptr, 0}, false},
    row(text("[%2147483648c]"), word(0x41), text("[A]")),
    row(text("[%-4294967295c]"), word(0x41), text("[A]")),
    row(text("[%\xE9%d\xFF]"), word(3), text("[\xE9" "3\xFF]")),
    {text("%x %x %x %x %X %d"), {word(1), word(0x22), word(0x333), word(0x4444), word(0xABCDE), word(0xFFFFFFFA)}, 6,
     text("1 22 333 4444 ABCDE -6"), {nullptr, 0}, false},
};

// Which table the test program runs a row of (its first boot argument).
enum Table : uint32_t {
  table_bytes = 1,
  table_number_worked_examples = 2,
  table_number_edge_cases = 3,
  table_format_edge_cases = 4,
  table_format_further_cases = 5,
};

}  // namespace console_tables

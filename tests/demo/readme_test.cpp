// The README is checked against the build: the demo's transcript against the default image's boot
// as scripts/demo runs it, and every figure of the memory-map table against platform/memory_map.h,
// the loader's workspace formula and the default image's link.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "host/hex.h"
#include "host/input_file.h"
#include "host/loader_image.h"
#include "host/lzma_stream_format.h"
#include "host/program_runner.h"
#include "platform/memory_map.h"

namespace tavrine::testing {
namespace {

// The whole README as text, read afresh on each call. The bytes go over unchanged, so the searches
// below see the line ends just as the file has them.
std::string readme() {
  const std::vector<uint8_t> bytes = host::read_file(TAVRINE_README);
  return {bytes.begin(), bytes.end()};
}

// The text under the heading "## `title`", up to the next heading of that level.
std::string section(const std::string& text, const std::string& title) {
  // The newlines on both sides make the match a whole line: neither "### title" nor a longer
  // heading that starts with the title is taken for it.
  const std::string heading = "\n## " + title + "\n";
  const size_t start = text.find(heading);
  if (start == std::string::npos) throw std::runtime_error("README.md has no section \"" + title + "\"");
  // Deeper headings stay inside the section, since "\n### " does not contain "\n## ". The last
  // section has no following heading and runs to the end of the text.
  const size_t end = text.find("\n## ", start + heading.size());
  return text.substr(start + heading.size(), end == std::string::npos ? std::string::npos : end - start - heading.size());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // An empty line is kept as an empty string, because first_code_block and table_rows both take
  // meaning from it: "a\n\nb" gives "a", "" and "b".
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Text without a final newline still gives its last line, while "a\n" gives only "a" and no
  // empty line after it.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string trimmed(const std::string& text, const char* blanks = " \n") {
  const size_t first = text.find_first_not_of(blanks);
  // Text made only of blanks has no first character to keep, and substr would throw if it were
  // given npos as its start.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The first code block (lines indented by four spaces; blank lines inside it kept), unindented.
std::string first_code_block(const std::string& text) {
  std::string block;
  bool inside = false;
  for (const std::string& line : lines_of(text)) {
    // The test is on the prefix alone, so deeper indentation inside the block survives: six
    // leading spaces leave two.
    if (line.starts_with("    ")) {
      inside = true;
      block += line.substr(4) + "\n";
    } else if (inside && !line.empty()) {
      // The first line that is neither indented nor empty ends the block; later blocks in the
      // section are never looked at.
      break;
    } else if (inside) {
      block += "\n";
    }
  }
  // Blank lines between the block and the text after it were collected too and are dropped here.
  // Only newlines are trimmed, so leading spaces of the first line still count in a comparison.
  return trimmed(block, "\n");
}

// The cells of each row of the first table, the header row and the separator left out.
std::vector<std::vector<std::string>> table_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  bool header_seen = false;
  for (const std::string& line : lines_of(text)) {
    // Prose before the table is skipped. Once the header has been seen, the first line without a
    // leading bar ends the table, so a second table is not read.
    if (!line.starts_with("|")) {
      if (header_seen) break;
      continue;
    }
    // The first line with a bar is the header, whatever it holds. The separator is known by "|---"
    // with no space after the bar; written otherwise, it would come back as a row.
    if (!header_seen || line.starts_with("|---")) {
      header_seen = true;
      continue;
    }
    std::vector<std::string> cells;
    // Starting at 1 steps over the leading bar, and each cell must be closed by a bar: "| a | b |"
    // gives "a" and "b", and anything after the last bar is dropped.
    for (size_t start = 1, end; (end = line.find('|', start)) != std::string::npos; start = end + 1)
      cells.push_back(trimmed(line.substr(start, end - start)));
    rows.push_back(cells);
  }
  return rows;
}

// Every figure in the text, in order: hex addresses, and numbers with the unit that follows them.
std::vector<std::string> figures(const std::string& text) {
  // Hex has to be the first alternative, or "0x80001000" would give just "0". The \b keeps digits
  // inside a word, as in "a0", from counting. A unit is taken only from the list: "1,234 bytes" is
  // one figure, while "16 cells" gives "16".
  static const std::regex figure(R"(0x[0-9A-Fa-f]+|\b[0-9]+(,[0-9]{3})*(\.[0-9]+)?( (KiB|MB|bytes|words)\b)?)");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), figure); it != std::sregex_iterator(); ++it)
    found.push_back(it->str());
  return found;
}

std::string address(uint32_t value) { return host::hex(value, 8); }

std::string with_thousands(uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
  // 1234,567 at 4 and then 1,234,567 at 1. The index is signed because it passes below zero; for
  // 123 it starts at 0 and nothing is inserted.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

std::string rounded(double value, int decimals, const char* unit) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

TEST(Readme, DemoTranscriptIsWhatTheDemoPrints) {
  // scripts/demo's own command.
  const host::LoaderImage image = host::read_loader_image(TAVRINE_DEFAULT_IMAGE_DIR);
  // The outputs are not merged here, so only standard output is held against the transcript;
  // standard error is shown if the run fails.
  const auto boot = host::run_program({.program = TAVRINE_SIM,
                                       .arguments = {"--follow", "--args", "0,1,2,3", image.delivered_elf().string()}});
  ASSERT_TRUE(boot.succeeded()) << boot.outcome() << "\n" << boot.errors;
  std::string console;
  // The board ends its lines with "\n\r" and the README with "\n" alone, so the carriage returns
  // have to go before the two can be equal.
  for (const char c : boot.output)
    if (c != '\r') console += c;

  // Only newlines at the two ends are forgiven; spaces and blank lines in between must match
  // exactly.
  EXPECT_EQ(first_code_block(section(readme(), "What a boot looks like")), trimmed(console, "\n"))
      << "README.md's transcript of the demo, against the board's console";
}

TEST(Readme, MemoryMapFiguresAreThoseOfTheBuild) {
  const host::LoaderImage image = host::read_loader_image(TAVRINE_DEFAULT_IMAGE_DIR);
  const host::StreamHeader header = host::parse_stream_header(image.read_payload_stream());
  const auto properties = host::split_properties(header.properties);
  ASSERT_TRUE(properties);
  const auto kernel_size = static_cast<uint32_t>(header.uncompressed_size);

  // The workspace is cell_bytes × (base + per_context × 2^(lc+lp)), as the loader counts it.
  constexpr uint32_t cell_bytes = sizeof(uint32_t);
  // Both constants are solved from the function itself: count(0,0) is base + per_context and
  // count(0,1) is base + 2 × per_context. Their difference is per_context, and taking that from
  // count(0,0) leaves base.
  const uint32_t per_context = host::lzma_cell_count(0, 1) - host::lzma_cell_count(0, 0);
  const uint32_t base = host::lzma_cell_count(0, 0) - per_context;
  // Two points fit a line whatever the function does, so this third one, at the far end with 2^12
  // contexts, is what tests the shape of the formula.
  ASSERT_EQ(host::lzma_cell_count(8, 4), base + (per_context << 12)) << "the formula holds up to lc + lp = 12";
  const uint32_t workspace_end = image.workspace() + cell_bytes * host::lzma_cell_count(properties->lc, properties->lp);

  const std::string stack_kib = std::to_string(TAVRINE_STACK_SIZE / 1024) + " KiB";
  const std::string variable_area = std::to_string(TAVRINE_VARIABLE_AREA_SIZE);
  // One entry for each table row, in the table's order: how the row's first cell begins, then
  // every figure in the row from left to right, repeats included. Numbers in a cell's prose count
  // as well, such as the 16550 of the UART row, so rewording a cell can call for a change here.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"kernel area",
       {address(TAVRINE_KERNEL_LOAD_ADDRESS), address(TAVRINE_LINK_BASE), with_thousands(kernel_size) + " bytes",
        address(TAVRINE_KERNEL_LOAD_ADDRESS), address(TAVRINE_KERNEL_LOAD_ADDRESS + kernel_size)}},
      {"image", {address(TAVRINE_LINK_BASE), address(TAVRINE_LINK_BASE), address(image.payload_end())}},
      {"alignment and reserve",
       {std::to_string(TAVRINE_EXTENT_ALIGNMENT), std::to_string(TAVRINE_RESERVE_SIZE / 1024) + " KiB",
        address(image.payload_end()), address(image.extent_end())}},
      {"variable area",
       {std::to_string(TAVRINE_VARIABLE_AREA_SIZE / 4) + " words", variable_area, address(image.variable_area()),
        address(image.variable_area_end())}},
      {"stack",
       {stack_kib, std::to_string(TAVRINE_STACK_ARGUMENT_AREA), variable_area, variable_area, stack_kib,
        address(image.variable_area_end()), address(image.stack_top())}},
      {"decoder workspace",
       {std::to_string(cell_bytes), std::to_string(base), std::to_string(per_context), "2",
        rounded(cell_bytes * host::lzma_cell_count(0, 0) / 1024.0, 0, "KiB"),
        rounded(cell_bytes * host::lzma_cell_count(8, 4) / 1e6, 1, "MB"),
        std::to_string(properties->lc + properties->lp), address(image.workspace()), address(workspace_end)}},
      {"UART", {"16550", std::to_string(std::countr_zero(unsigned{TAVRINE_UART_LSR_TEMT})), address(TAVRINE_UART_BASE)}},
  };

  const auto rows = table_rows(section(readme(), "Memory map"));
  // The loop below uses the row number as an index into the expected entries, so a difference in
  // length has to stop the test here.
  ASSERT_EQ(rows.size(), expected.size()) << "every row of README.md's memory map has its figures checked here";
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& [area, figures_expected] = expected[i];
    ASSERT_FALSE(rows[i].empty());
    ASSERT_TRUE(rows[i][0].starts_with(area)) << "row " << i << " of README.md's memory map is \"" << rows[i][0] << "\"";
    std::string row_text;
    // The bar between cells keeps their figures apart; without it, a cell ending in 1 and one
    // starting with 2 would read as 12.
    for (const std::string& cell : rows[i]) row_text += cell + " | ";
    EXPECT_EQ(figures(row_text), figures_expected) << "README.md's memory map, row \"" << rows[i][0] << "\"";
  }
}

}  // namespace
}  // namespace tavrine::testing

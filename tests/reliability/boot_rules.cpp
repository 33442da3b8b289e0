#include "tests/reliability/boot_rules.h"

#include <algorithm>
#include <cstdio>

#include "platform/memory_map.h"
#include "tests/reliability/hex_text.h"
#include "tools/lzma_stream.h"
#include "unpack/messages.h"

namespace tavrine::reliability {
namespace {

constexpr unsigned kPropertiesLimit = image::lzma_properties_limit;
constexpr uint32_t kBaseCells = 1846;     // match, length and distance models
constexpr uint32_t kLiteralCells = 768;   // one literal table
// The largest accepted properties byte, 224, gives lc 8 and lp 4.
constexpr uint32_t kLargestLcPlusLp = 12;
constexpr uint32_t kMiB = 1u << 20;

constexpr uint32_t kKernelArea = TAVRINE_KERNEL_LOAD_ADDRESS;
// The loader is linked directly above the kernel area, so the area's end is also the first address
// of the image.
constexpr uint32_t kKernelAreaEnd = TAVRINE_LINK_BASE;

// Room for the fill of the workspace, the rest of the start-up and the messages; and per kernel
// byte far more than the decoder's 80-odd instructions, so that only a loop that never ends
// runs out.
constexpr uint64_t kBudgetBase = 100'000'000;
constexpr uint64_t kBudgetPerKernelByte = 300;
constexpr uint64_t kBudgetPerCell = 8;

// Works for any alignment above zero: 0x1001 aligned to 0x1000 gives 0x2000, and 0x1000 stays as
// it is.
uint32_t align_up(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// For lc + lp = 3 this is 1846 + 768 * 8 = 7990 cells; for 12 it is 3,147,574, about 12.6 MB at
// four bytes each.
uint32_t cells_for(uint32_t lc_plus_lp) { return kBaseCells + (kLiteralCells << lc_plus_lp); }

// The kernel bytes the loader may write: the header's size, within the kernel area.
uint32_t writable_kernel_bytes(const HeaderFacts& header) {
  return std::min<uint32_t>(header.kernel_size, TAVRINE_KERNEL_AREA_SIZE);
}

// Cells take four bytes each. A refused properties byte means no cells, and the workspace then
// ends where it starts, at the stack top.
uint32_t workspace_end(const BootRules& rules) {
  return rules.layout().stack_top + 4 * rules.header().workspace_cells();
}

// Each LF of a message leaves the UART as LF CR.
std::string as_sent(const std::string& text) {
  std::string sent;
  for (char c : text) {
    sent += c;
    if (c == '\n') sent += '\r';
  }
  return sent;
}

std::string banner() { return as_sent(std::string(banner_line) + attribution_line); }

// Makes console bytes readable on one line of a message: a byte of 0x07 becomes \x07. Backslashes
// are not escaped, so the result is for reading and not for converting back.
std::string printable(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\r') {
      text += "\\r";
    } else if (byte >= 0x20 && byte < 0x7F) {
      text += static_cast<char>(byte);
    } else {
      text += "\\x" + hex(byte, 2).substr(2);
    }
  }
  return text;
}

const char* access_name(sim::AccessKind kind) { return kind == sim::AccessKind::write ? "write" : "read"; }

const char* ending_text(Ending ending) {
  switch (ending) {
    case Ending::kernel_entered: return "in the kernel entry after \"done!\"";
    case Ending::data_error_halt: return "in the data-error halt";
    case Ending::bad_properties_halt: return "in the properties halt";
    // Leaves the switch for the fallback text. judge() asks only about endings that have not been
    // broken.
    case Ending::rule_broken: break;
  }
  return "otherwise";
}

}  // namespace

// Works upwards from the link address: image, padding to the alignment, reserve, variable area,
// stack. The stream must not be larger than the image, or payload_start would fall below the link
// address.
ImageLayout ImageLayout::of(uint32_t image_size, uint32_t stream_size) {
  ImageLayout layout;
  layout.payload_end = TAVRINE_LINK_BASE + image_size;
  layout.payload_start = layout.payload_end - stream_size;
  layout.extent_end = align_up(layout.payload_end, TAVRINE_EXTENT_ALIGNMENT) + TAVRINE_RESERVE_SIZE;
  layout.stack_top = layout.extent_end + TAVRINE_VARIABLE_AREA_SIZE + TAVRINE_STACK_SIZE;
  return layout;
}

HeaderFacts HeaderFacts::of(std::span<const uint8_t> stream) {
  // The parser gets a full header whatever the stream's length. A stream of 5 bytes supplies the
  // properties and the dictionary size, and its kernel size reads as 0.
  std::vector<uint8_t> header(image::lzma_header_size, 0);
  std::copy_n(stream.begin(), std::min(stream.size(), header.size()), header.begin());
  const image::StreamHeader fields = image::parse_stream_header(header);
  // The cast drops the high half: a size of 0x100000005 counts as 5.
  return {fields.properties, static_cast<uint32_t>(fields.uncompressed_size)};
}

bool HeaderFacts::properties_accepted() const { return properties < kPropertiesLimit; }

uint32_t HeaderFacts::workspace_cells() const {
  if (!properties_accepted()) return 0;
  // Undoes (pb * 5 + lp) * 9 + lc. For 0x6D, or 109, lc is 109 % 9 = 1 and lp is 19 / 9 = 2; pb
  // does not affect the cell count.
  const uint32_t lc = properties % 9;
  const uint32_t lp = properties % 45 / 9;
  return cells_for(lc + lp);
}

BootRules::BootRules(ImageLayout layout, HeaderFacts header) : layout_(layout), header_(header) {}

sim::BoardConfig BootRules::board() const {
  sim::BoardConfig config;
  const uint32_t largest_workspace_end = layout_.stack_top + 4 * cells_for(kLargestLcPlusLp);
  // Sized for the largest workspace whatever the header says, so a loader that uses too many cells
  // hits a watch and not the end of RAM. The division rounds down, so adding 2 leaves more than 1
  // MiB above that workspace.
  config.ram_mib = std::max<uint32_t>(64, (largest_workspace_end - TAVRINE_KSEG0_BASE) / kMiB + 2);
  config.boot_args = kBootArguments;
  // Counted in 64 bits: a kernel of 8,745,267 bytes with 7990 cells gets 100,000,000 +
  // 2,623,580,100 + 63,920 instructions. The kernel's size is clamped to its area, so a damaged
  // header cannot inflate the budget without limit.
  config.max_instructions = kBudgetBase + kBudgetPerKernelByte * writable_kernel_bytes(header_) +
                            kBudgetPerCell * header_.workspace_cells();

  const uint32_t kernel_end = kKernelArea + writable_kernel_bytes(header_);
  const uint32_t ram_end = TAVRINE_KSEG0_BASE + config.ram_mib * kMiB;
  const uint32_t cells_end = workspace_end(*this);
  // Writes: below the kernel area; from the kernel's end through the image and the reserve;
  // above the counted cells.
  config.watches.writes = {{TAVRINE_KSEG0_BASE, kKernelArea}, {kernel_end, layout_.extent_end}, {cells_end, ram_end}};
  // Reads: the same, except that the image up to the payload end is the loader's to read.
  config.watches.reads = {{TAVRINE_KSEG0_BASE, kKernelArea}, {layout_.payload_end, layout_.extent_end}, {cells_end, ram_end}};
  // The loader's code and payload must stay readable, so the unused part of the kernel area needs
  // a range of its own. A kernel that fills the area leaves no such part.
  if (kernel_end < kKernelAreaEnd) config.watches.reads.push_back({kernel_end, kKernelAreaEnd});
  // From the first instruction at the link address on: the start-up copy writes the reserve.
  config.watches.armed_from = sim::AddressRange{TAVRINE_LINK_BASE, layout_.payload_start};
  return config;
}

std::string BootRules::area_of(uint32_t address) const {
  // kseg1 is the uncached view of the same memory as kseg0, so 0xA0001000 is looked up as
  // 0x80001000.
  const uint32_t a = address >= TAVRINE_KSEG1_BASE ? address - TAVRINE_KSEG1_BASE + TAVRINE_KSEG0_BASE : address;
  const uint32_t kernel_end = kKernelArea + writable_kernel_bytes(header_);
  const uint32_t variable_area_end = layout_.extent_end + TAVRINE_VARIABLE_AREA_SIZE;
  // The tests go up through memory in order, each relying on the ones before it having failed. A
  // new area must be put in at its place by address.
  if (a < TAVRINE_KSEG0_BASE) return "outside kseg0 and kseg1";
  if (a < kKernelArea) return "below the kernel area";
  if (a < kernel_end) return "within the kernel's first kernel_size bytes";
  if (a < kKernelAreaEnd) return "in the kernel area beyond kernel_size";
  if (a < layout_.payload_start) return "in the loader's code and messages";
  if (a < layout_.payload_end) return "in the payload";
  if (a < align_up(layout_.payload_end, TAVRINE_EXTENT_ALIGNMENT)) return "beyond the payload end";
  if (a < layout_.extent_end) return "in the reserve";
  if (a < variable_area_end) return "in the variable area";
  if (a < layout_.stack_top) return "in the stack";
  if (a < workspace_end(*this)) return "in the counted workspace cells";
  return "above the counted workspace cells";
}

std::string kernel_entry_console() {
  char start[64];
  // snprintf cuts the text at 63 characters, so a longer message format needs a larger buffer.
  std::snprintf(start, sizeof start, starting_kernel_format, TAVRINE_KERNEL_LOAD_ADDRESS);
  return banner() + as_sent(std::string(decompressing_message) + done_message + start);
}

std::string data_error_console() {
  return banner() + as_sent(std::string(decompressing_message) + failed_message + data_error_message +
                            system_halted_message);
}

std::string bad_properties_console() {
  // The decompressing message is absent here: the properties are refused before it is printed.
  return banner() + as_sent(std::string(bad_properties_message) + system_halted_message);
}

Verdict judge(const sim::Report& report, const BootRules& rules) {
  std::vector<std::string> broken;
  const std::string console(report.console.begin(), report.console.end());
  const bool accepted = rules.header().properties_accepted();
  Ending ending = Ending::rule_broken;

  switch (report.outcome) {
    case sim::Outcome::fault:
      broken.push_back("fault at " + hex(report.state.pc, 8) + ": " +
                       (report.fault ? report.fault->description : std::string("(no description)")));
      break;
    case sim::Outcome::budget:
      broken.push_back("instruction budget exhausted at " + hex(report.state.pc, 8));
      break;
    case sim::Outcome::kernel_entered: {
      if (!accepted) {
        broken.push_back("kernel entered although the properties byte is " + hex(rules.header().properties, 2));
      } else if (console != kernel_entry_console()) {
        broken.push_back("kernel entered, but the console is not the good boot's: \"" + printable(report.console) + "\"");
      } else {
        ending = Ending::kernel_entered;
      }
      const sim::CpuState& entry = report.at_kernel_entry ? *report.at_kernel_entry : report.state;
      for (unsigned i = 0; i < kBootArguments.size(); ++i) {
        const char* name = sim::register_names[4 + i];
        if (entry.reg(name) != kBootArguments[i]) {
          broken.push_back(std::string("kernel entered with ") + name + " " + hex(entry.reg(name), 8) +
                           " instead of the boot argument " + hex(kBootArguments[i], 8));
        }
      }
      const uint32_t stack_pointer = rules.layout().stack_top - TAVRINE_STACK_ARGUMENT_AREA;
      if (entry.reg("sp") != stack_pointer) {
        broken.push_back("kernel entered with sp " + hex(entry.reg("sp"), 8) + " instead of " + hex(stack_pointer, 8));
      }
      break;
    }
    case sim::Outcome::halted: {
      const std::string& expected = accepted ? data_error_console() : bad_properties_console();
      if (report.state.pc < TAVRINE_LINK_BASE || report.state.pc >= rules.layout().payload_start) {
        broken.push_back("halted at " + hex(report.state.pc, 8) + ", outside the loader's code");
      } else if (report.kernel_entered) {
        broken.push_back("halted after entering the kernel");
      } else if (console != expected) {
        broken.push_back(std::string("halted, but the console is not the ") +
                         (accepted ? "data-error" : "properties") + " messages: \"" + printable(report.console) + "\"");
      } else {
        ending = accepted ? Ending::data_error_halt : Ending::bad_properties_halt;
      }
      break;
    }
  }

  for (const std::string& violation : report.uart_violations) broken.push_back("UART: " + violation);
  if (report.watch_count > 0) {
    std::string hits = std::to_string(report.watch_count) + " accesses to memory the loader must leave alone:";
    for (size_t i = 0; i < std::min<size_t>(report.watch_hits.size(), 3); ++i) {
      const sim::WatchHit& hit = report.watch_hits[i];
      hits += " " + std::to_string(hit.size) + "-byte " + access_name(hit.kind) + " at " + hex(hit.address, 8) + " (" +
              rules.area_of(hit.address) + ") by " + hex(hit.pc, 8) + ";";
    }
    hits.pop_back();
    if (ending != Ending::rule_broken) hits += std::string("; the boot itself ended ") + ending_text(ending);
    broken.push_back(hits);
  }

  if (!broken.empty()) ending = Ending::rule_broken;
  return {ending, std::move(broken)};
}

}  // namespace tavrine::reliability

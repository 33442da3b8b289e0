/*
 * Turns one loader image's layout and one stream's header into the rules of a boot, then holds a
 * simulator report against them. Before the boot, the rules size the board's RAM, its instruction
 * budget and its memory watches; after it, judge compares the outcome, the console, the registers
 * and the watch hits with what the header allows. Both halves use the same two facts, the writable
 * kernel bytes and the end of the counted cells, so the watches and the names given to addresses
 * agree.
 */
#include "campaign/boot_rules.h"

#include <algorithm>
#include <optional>

#include "host/hex.h"
#include "host/lzma_stream_format.h"
#include "platform/memory_map.h"
#include "unpack/messages.h"

namespace tavrine::reliability {
namespace {

using host::hex;

constexpr uint32_t mib = 1u << 20;

constexpr uint32_t kernel_area = TAVRINE_KERNEL_LOAD_ADDRESS;
constexpr uint32_t kernel_area_end = TAVRINE_LINK_BASE;

// Room for the fill of the workspace, the rest of the start-up and the messages; and per kernel
// byte far more than the decoder's 80-odd instructions, so that only a loop that never ends
// runs out.
constexpr uint64_t budget_base = 100'000'000;
// Budget arithmetic stays in 64 bits because these constants are 64-bit: 300 instructions for each
// byte of a 16 MiB kernel is already 5,033,164,800, more than 32 bits hold.
constexpr uint64_t budget_per_kernel_byte = 300;
constexpr uint64_t budget_per_cell = 8;

// The most cells any stream asks for: lc + lp = 12.
uint32_t largest_workspace_cells() { return host::lzma_cell_count(8, 4); }

// The kernel bytes the loader may write: the header's size, within the kernel area.
uint32_t writable_kernel_bytes(const HeaderFacts& header) {
  // A damaged header can claim up to 0xFFFFFFFF bytes; without the limit, adding that to the
  // kernel area's address would wrap around 32 bits and place the kernel's end below its start.
  return std::min<uint32_t>(header.kernel_size, TAVRINE_KERNEL_AREA_SIZE);
}

uint32_t workspace_end(const BootRules& rules) {
  // Cells take four bytes each and grow upwards from the stack top. A refused properties byte
  // counts no cells, so the end is then the stack top itself.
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

// Keeps a console text on one line of a rule-break message: LF shows as \n and byte 0x07 as \x07,
// where substr(2) drops the prefix that hex puts before the digits.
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

// Completes the phrase "the boot itself ended ..." in judge, which asks only for an ending that is
// not rule_broken.
const char* ending_text(Ending ending) {
  switch (ending) {
    case Ending::kernel_entered: return "in the kernel entry after \"done!\"";
    case Ending::data_error_halt: return "in the data-error halt";
    case Ending::bad_properties_halt: return "in the properties halt";
    case Ending::rule_broken: break;
  }
  return "otherwise";
}

}  // namespace

ImageLayout ImageLayout::of(const host::LoaderImage& image) {
  return {.payload_start = image.payload_start(),
          .payload_end = image.payload_end(),
          .extent_end = image.extent_end(),
          .variable_area_end = image.variable_area_end(),
          .stack_top = image.stack_top()};
}

HeaderFacts HeaderFacts::of(std::span<const uint8_t> stream) {
  // Missing header bytes stay zero. A 7-byte stream, for instance, supplies the properties byte,
  // the four dictionary bytes and the two low size bytes, so its kernel_size is below 65536; an
  // empty stream gives properties 0 and size 0.
  std::vector<uint8_t> header(host::lzma_header_size, 0);
  std::copy_n(stream.begin(), std::min(stream.size(), header.size()), header.begin());
  const host::StreamHeader fields = host::parse_stream_header(header);
  // The cast drops the high half: a size of 0x100000010 becomes 0x10, and the all-ones size of a
  // stream with an end marker becomes 0xFFFFFFFF.
  return {fields.properties, static_cast<uint32_t>(fields.uncompressed_size)};
}

// The byte packs (pb * 5 + lp) * 9 + lc, with lc at most 8 and lp and pb at most 4, so 224 is the
// largest value that can be split.
bool HeaderFacts::properties_accepted() const { return properties < host::lzma_properties_limit; }

uint32_t HeaderFacts::workspace_cells() const {
  const std::optional<host::LzmaProperties> split = host::split_properties(properties);
  return split ? host::lzma_cell_count(split->lc, split->lp) : 0;
}

BootRules::BootRules(ImageLayout layout, HeaderFacts header) : layout_(layout), header_(header) {}

sim::BoardConfig BootRules::board() const {
  sim::BoardConfig config;
  // RAM is sized for the largest workspace, not this stream's, so the space above a smaller
  // workspace is still RAM that the watches can cover.
  const uint32_t largest_workspace_end = layout_.stack_top + 4 * largest_workspace_cells();
  // The division rounds down, so adding 2 leaves more than 1 MiB above the largest workspace: an
  // end at 70.5 MiB gives 72 MiB of RAM. The watch range above the cells is therefore never empty.
  config.ram_mib = std::max<uint32_t>(64, (largest_workspace_end - TAVRINE_KSEG0_BASE) / mib + 2);
  config.boot_args = boot_arguments;
  // A 1 MiB kernel gets 100,000,000 + 314,572,800 instructions, and 8 more for each workspace
  // cell.
  config.max_instructions = budget_base + budget_per_kernel_byte * writable_kernel_bytes(header_) +
                            budget_per_cell * header_.workspace_cells();

  const uint32_t kernel_end = kernel_area + writable_kernel_bytes(header_);
  const uint32_t ram_end = TAVRINE_KSEG0_BASE + config.ram_mib * mib;
  const uint32_t cells_end = workspace_end(*this);
  // Writes: below the kernel area; from the kernel's end through the image and the reserve;
  // above the counted cells.
  config.watches.writes = {{TAVRINE_KSEG0_BASE, kernel_area}, {kernel_end, layout_.extent_end}, {cells_end, ram_end}};
  // Reads: the same, except that the image up to the payload end is the loader's to read.
  config.watches.reads = {{TAVRINE_KSEG0_BASE, kernel_area}, {layout_.payload_end, layout_.extent_end}, {cells_end, ram_end}};
  // The write watch runs unbroken from the kernel's end through the image, but reads need a gap
  // for the loader's code and payload, hence this separate range. A kernel that fills its area
  // leaves nothing to watch here.
  if (kernel_end < kernel_area_end) config.watches.reads.push_back({kernel_end, kernel_area_end});
  // From the first instruction at the link address on: the start-up copy writes the reserve.
  config.watches.armed_from = sim::AddressRange{TAVRINE_LINK_BASE, layout_.payload_start};
  return config;
}

// Tests the areas in ascending order, so each test needs only an upper bound. This relies on the
// ordering that ImageLayout promises; a new area must be inserted at its place by address.
std::string BootRules::area_of(uint32_t address) const {
  // kseg1 is the uncached view of the same memory, so 0xA0001000 is named as 0x80001000 would be.
  const uint32_t a = address >= TAVRINE_KSEG1_BASE ? address - TAVRINE_KSEG1_BASE + TAVRINE_KSEG0_BASE : address;
  const uint32_t kernel_end = kernel_area + writable_kernel_bytes(header_);
  if (a < TAVRINE_KSEG0_BASE) return "outside kseg0 and kseg1";
  if (a < kernel_area) return "below the kernel area";
  if (a < kernel_end) return "within the kernel's first kernel_size bytes";
  if (a < kernel_area_end) return "in the kernel area beyond kernel_size";
  if (a < layout_.payload_start) return "in the loader's code and messages";
  if (a < layout_.payload_end) return "in the payload";
  if (a < layout_.extent_end - TAVRINE_RESERVE_SIZE) return "beyond the payload end";
  if (a < layout_.extent_end) return "in the reserve";
  if (a < layout_.variable_area_end) return "in the variable area";
  if (a < layout_.stack_top) return "in the stack";
  if (a < workspace_end(*this)) return "in the counted workspace cells";
  return "above the counted workspace cells";
}

std::string kernel_entry_console() {
  // The loader prints the address into its start message as eight lower-case hex digits.
  std::string start = starting_kernel_format;
  // The 4 is the length of "%08x". The format must contain exactly that text: if find fails,
  // replace throws std::out_of_range.
  start.replace(start.find("%08x"), 4, host::hex_digits(TAVRINE_KERNEL_LOAD_ADDRESS, 8));
  return banner() + as_sent(std::string(decompressing_message) + done_message + start);
}

std::string data_error_console() {
  return banner() + as_sent(std::string(decompressing_message) + failed_message + data_error_message +
                            system_halted_message);
}

// A refused properties byte is reported straight after the banner, with no decompressing message
// between them.
std::string bad_properties_console() {
  return banner() + as_sent(std::string(bad_properties_message) + system_halted_message);
}

// The outcome first proposes an ending, which stays rule_broken unless the console matches in
// full. Registers, UART and watches can then add broken rules, and the last step withdraws the
// proposed ending if there are any. Each path that leaves rule_broken also adds a text, so a
// failed verdict always has a reason.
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
    case sim::Outcome::interrupted:
      broken.push_back("interrupted at " + hex(report.state.pc, 8));
      break;
    case sim::Outcome::kernel_entered: {
      if (!accepted) {
        broken.push_back("kernel entered although the properties byte is " + hex(rules.header().properties, 2));
      } else if (console != kernel_entry_console()) {
        broken.push_back("kernel entered, but the console is not the good boot's: \"" + printable(report.console) + "\"");
      } else {
        ending = Ending::kernel_entered;
      }
      // The registers are checked as they stood on entry when the report kept them, otherwise as
      // they stood at the end of the run.
      const sim::CpuState& entry = report.at_kernel_entry ? *report.at_kernel_entry : report.state;
      for (unsigned i = 0; i < boot_arguments.size(); ++i) {
        // Registers 4 to 7 are a0 to a3, the argument registers of the MIPS calling convention.
        const char* name = sim::register_names[4 + i];
        if (entry.reg(name) != boot_arguments[i]) {
          broken.push_back(std::string("kernel entered with ") + name + " " + hex(entry.reg(name), 8) +
                           " instead of the boot argument " + hex(boot_arguments[i], 8));
        }
      }
      const uint32_t stack_pointer = rules.layout().stack_top - TAVRINE_STACK_ARGUMENT_AREA;
      if (entry.reg("sp") != stack_pointer) {
        broken.push_back("kernel entered with sp " + hex(entry.reg("sp"), 8) + " instead of " + hex(stack_pointer, 8));
      }
      break;
    }
    case sim::Outcome::halted: {
      // Binding the temporary string to a const reference keeps it alive to the end of this block.
      const std::string& expected = accepted ? data_error_console() : bad_properties_console();
      // The range stops before the payload: a halt there would mean that the processor was running
      // stream data as code.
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
    // The count covers all accesses, but at most three stored hits are described, which keeps the
    // message short when a runaway loop makes thousands.
    for (size_t i = 0; i < std::min<size_t>(report.watch_hits.size(), 3); ++i) {
      const sim::WatchHit& hit = report.watch_hits[i];
      hits += " " + std::to_string(hit.size) + "-byte " + access_name(hit.kind) + " at " + hex(hit.address, 8) + " (" +
              rules.area_of(hit.address) + ") by " + hex(hit.pc, 8) + ";";
    }
    // Removes the semicolon after the last hit, or the colon when no hit was stored.
    hits.pop_back();
    // Must come before the ending is reset below, or the message could no longer tell how the boot
    // ended.
    if (ending != Ending::rule_broken) hits += std::string("; the boot itself ended ") + ending_text(ending);
    broken.push_back(hits);
  }

  if (!broken.empty()) ending = Ending::rule_broken;
  return {ending, std::move(broken)};
}

}  // namespace tavrine::reliability

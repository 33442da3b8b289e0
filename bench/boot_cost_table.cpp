/*
 * Turns the finished figures into Markdown: a table with one column per subject, then notes on how
 * to read it. boot_cost_table fixes the order of the rows; each row passes a function that
 * computes one cell from a subject, and Table appends the results to a single string. The small
 * formatters turn counts and ratios into text and show "-" where there is nothing to divide by.
 * UART waits are counted inside the console phase as well as on their own, so sums and differences
 * must take care not to use them twice.
 */
#include "bench/boot_cost_table.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "sim/board_config.h"

namespace tavrine::bench {
namespace {

// Works from the right so that earlier positions stay valid: 51236 has five digits, the one comma
// goes in at 2, and the text is 51,236.
std::string grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A share of 1 in 8 reads "12.50%"; a boot without instructions gives "-" in place of a division
// by zero.
std::string percent(double part, double whole) { return whole > 0 ? fixed(100.0 * part / whole, 2) + "%" : "-"; }

// The minus sign comes with the number, the plus has to be added: 9 against 12 is "-25.00%", 12
// against 9 is "+33.33%".
std::string change_against(double value, double reference) {
  if (reference <= 0) return "-";
  const double change = 100.0 * (value - reference) / reference;
  return (change >= 0 ? "+" : "") + fixed(change, 2) + "%";
}

// Zero bytes give 0.0, which the ratio row below takes as "no figure".
double per_byte(uint64_t instructions, uint64_t bytes) {
  return bytes ? static_cast<double>(instructions) / static_cast<double>(bytes) : 0.0;
}

std::string milliseconds(std::chrono::nanoseconds time) {
  return fixed(static_cast<double>(time.count()) / 1e6, 1) + " ms";
}

// The array is indexed by the enum's value, the same cast with which PhaseMap::totals fills its
// own.
uint64_t phase(const BootCount& count, Phase which) { return count.phases[static_cast<size_t>(which)]; }

// Everything outside the counted phases; the UART waits lie inside the console.
uint64_t rest_of(const BootCount& count) {
  // Of 1,000 instructions with 300 in the console, 250 of them waits, and 600 in the other phases,
  // 100 remain. Taking off the waits again would push the unsigned difference below zero and wrap
  // it.
  uint64_t named = 0;
  for (size_t i = 0; i < phase_count; ++i)
    if (static_cast<Phase>(i) != Phase::uart_waits) named += count.phases[i];
  return count.instructions - named;
}

// What stays in is the copy, the syncs, the console's own work, the decoder call and the rest.
uint64_t overhead_of(const BootCount& count) {
  return count.instructions - phase(count, Phase::decoder) - phase(count, Phase::uart_waits);
}

// Per byte of decoded kernel, not of compressed stream, so that streams packed differently can be
// compared.
double loader_per_byte(const Subject& s) { return per_byte(phase(s.loader, Phase::decoder), s.loader.kernel_bytes); }

double baseline_per_byte(const Subject& s, size_t variant) {
  return per_byte(phase(s.baselines[variant].boot, Phase::decoder), s.baselines[variant].boot.kernel_bytes);
}

// Splits off the sign because grouped takes an unsigned value: -1234 becomes "-1,234", and no
// difference reads "+0".
std::string signed_difference(int64_t value) {
  return (value >= 0 ? "+" : "-") + grouped(static_cast<uint64_t>(value >= 0 ? value : -value));
}

// A variant as the table's rows name it; the loader's is marked.
std::string variant_label(size_t variant) {
  return std::string(decoder_variants[variant].label) + (variant == loader_variant ? " (the loader's)" : "");
}

// Builds the text as it goes: the constructor writes the heading, and each call of row adds one
// line below it. The subjects are fixed at construction, so every row has as many cells as the
// heading.
class Table {
 public:
  explicit Table(const std::vector<Subject>& subjects) : subjects_(subjects) {
    text_ = "|  |";
    for (const Subject& subject : subjects) text_ += " " + subject.label + " |";
    // Markdown needs this line below the heading. Two subjects give "|---|---:|---:|", where the
    // colon aligns the figures to the right.
    text_ += "\n|---|";
    for (size_t i = 0; i < subjects.size(); ++i) text_ += "---:|";
    text_ += "\n";
  }

  // The function is called at once, for each subject in turn, and not kept, so it may capture
  // locals by reference as phase_row does.
  void row(const std::string& name, const std::function<std::string(const Subject&)>& cell) {
    text_ += "| " + name + " |";
    for (const Subject& subject : subjects_) text_ += " " + cell(subject) + " |";
    text_ += "\n";
  }

  // The loader's instructions in a phase, and their share of its whole boot.
  void phase_row(const std::string& name, const std::function<uint64_t(const BootCount&)>& count) {
    row(name, [&](const Subject& s) {
      const uint64_t n = count(s.loader);
      return grouped(n) + " (" + percent(static_cast<double>(n), static_cast<double>(s.loader.instructions)) + ")";
    });
  }

  const std::string& text() const { return text_; }

 private:
  // A reference, not a copy: the subjects must outlive the table.
  const std::vector<Subject>& subjects_;
  std::string text_;
};

std::string notes(const BenchFigures& figures, const std::string& host_flags) {
  std::string text = "The payload is";
  if (!figures.payload_stream.empty()) {
    text += " the ready stream " + figures.payload_stream.string() + ", carried by tavrine-image as it is";
  } else {
    const auto& parts = figures.payload_parts;
    for (size_t i = 0; i < parts.size(); ++i) {
      // The test for the first part comes first, so a single part gets no "and". Three parts read
      // " a, b and c", two " a and b".
      text += (i == 0 ? " " : i + 1 == parts.size() ? " and " : ", ") + parts[i].string();
    }
    text += ", concatenated and packed by tavrine-image with its default settings";
  }
  // Starts from a std::string so that the + signs join text; two plain literals cannot be added.
  text += std::string(
              ". Shares are of the whole boot. The decoder is the SDK's Lzma... functions and the memcpy they "
              "call, built with ") +
          decoder_variants[loader_variant].label +
          " where the rest of the loader is built with -Os; the baseline is the same SDK decoder alone, "
          "driven by a bare program over the same stream, built with each of the benchmark's decoder "
          "variants (bench/decoder-variants.cmake), whose changes are against the first, " +
          decoder_variants[reference_variant].label +
          ". These are instructions, not cycles: the simulator counts the instructions executed and no "
          "stalls, so what flags do to the pipeline's stalls alone does not show here. The UART waits depend "
          "on the simulated UART (" +
          std::to_string(sim::UartTiming{}.busy_reads_after_write) +
          " busy line status reads per character); on a board they last as long as the characters take to "
          "send. Host times: " +
          std::to_string(figures.subjects.empty() ? 0 : figures.subjects[0].host.runs) +
          " pairs of runs, the SDK decoder then xz back to back, output to /dev/null; the ratio of the two is "
          "taken in each pair, and its median and quartiles over the pairs. The SDK decoder is built for the "
          "host with " + host_flags + ".\n";
  return text;
}

}  // namespace

std::string boot_cost_table(const BenchFigures& figures, const std::string& host_flags) {
  Table table(figures.subjects);
  table.row("kernel bytes / stream bytes",
            [](const Subject& s) { return grouped(s.loader.kernel_bytes) + " / " + grouped(s.stream_bytes); });
  table.phase_row("startup: copy loop", [](const BootCount& c) { return phase(c, Phase::copy_loop); });
  table.phase_row("startup: cache line sync over the copy",
                  [](const BootCount& c) { return phase(c, Phase::copy_sync); });
  // The difference cannot fall below zero as long as the waits lie inside the console, which
  // uart_waits checks for console_putc when the ranges are made.
  table.phase_row("console, outside the UART waits",
                  [](const BootCount& c) { return phase(c, Phase::console) - phase(c, Phase::uart_waits); });
  table.phase_row("console: UART waits (the line status loops in console_putc)",
                  [](const BootCount& c) { return phase(c, Phase::uart_waits); });
  table.phase_row(std::string("decoder (LZMA SDK, ") + decoder_variants[loader_variant].label + ")",
                  [](const BootCount& c) { return phase(c, Phase::decoder); });
  table.phase_row("decoder call set-up (lzma_decode_in_place)",
                  [](const BootCount& c) { return phase(c, Phase::decoder_call); });
  table.phase_row("cache line sync over the kernel", [](const BootCount& c) { return phase(c, Phase::kernel_sync); });
  table.phase_row("the rest (CP0 set-up, variable area, header, boot steps)", rest_of);
  table.phase_row("**whole boot**", [](const BootCount& c) { return c.instructions; });
  table.row("decoder: instructions per output byte", [](const Subject& s) { return fixed(loader_per_byte(s), 3); });
  // With 1,000 instructions, 900 in the decoder and 60 in the waits, the cell reads "**4.00%**
  // (40)".
  table.row("**loader's overhead** (all but the decoder and the UART waits)", [](const Subject& s) {
    const uint64_t overhead = overhead_of(s.loader);
    return "**" + percent(static_cast<double>(overhead), static_cast<double>(s.loader.instructions)) + "** (" +
           grouped(overhead) + ")";
  });
  // 1.0000 means that the decoder costs the same inside the loader as alone; 3.3 against 3.0
  // instructions per byte gives 1.1000.
  table.row("**loader's decoder / baseline with the same flags**, per output byte", [](const Subject& s) {
    const double baseline = baseline_per_byte(s, loader_variant);
    return "**" + (baseline > 0 ? fixed(loader_per_byte(s) / baseline, 4) : std::string("-")) + "**";
  });
  for (size_t variant = 0; variant < decoder_variants.size(); ++variant) {
    table.row("baseline decoder " + variant_label(variant) + ": instructions per output byte",
              [variant](const Subject& s) {
                const double value = baseline_per_byte(s, variant);
                // The reference has no change to show against itself.
                if (variant == reference_variant) return fixed(value, 3);
                return fixed(value, 3) + " (" + change_against(value, baseline_per_byte(s, reference_variant)) + ")";
              });
  }
  table.row("decoder code bytes: in the loader", [](const Subject& s) { return grouped(s.loader_decoder_code_bytes); });
  for (size_t variant = 0; variant < decoder_variants.size(); ++variant) {
    table.row("decoder code bytes: baseline " + variant_label(variant), [variant](const Subject& s) {
      const uint32_t bytes = s.baselines[variant].decoder_code_bytes;
      if (variant == reference_variant) return grouped(bytes);
      // Widened to 64 signed bits before subtracting, so a smaller variant gives a negative
      // number: 5,000 bytes against 5,400 read "5,000 (-400)".
      const int64_t difference = int64_t{bytes} - s.baselines[reference_variant].decoder_code_bytes;
      return grouped(bytes) + " (" + signed_difference(difference) + ")";
    });
  }
  table.row("host: SDK decoder, whole process, median", [](const Subject& s) { return milliseconds(s.host.sdk_median); });
  table.row("host: `xz --format=lzma -d`, whole process, median",
            [](const Subject& s) { return milliseconds(s.host.xz_median); });
  table.row("host: SDK decoder / xz, per pair of runs: median (quartiles)", [](const Subject& s) {
    const Spread& ratio = s.host.sdk_over_xz;
    // A median of zero stands for a ratio that was not measured.
    if (ratio.median <= 0) return std::string("-");
    return fixed(ratio.median, 2) + " (" + fixed(ratio.lower_quartile, 2) + " to " + fixed(ratio.upper_quartile, 2) + ")";
  });

  // The blank lines are part of the format: one lets the table begin after the sentence, the other
  // ends it, or the notes would be read as one more row.
  return "Boot cost in executed instructions, from the boot firmware's jump to the kernel entry, in the "
         "board simulator with its default board:\n\n" +
         table.text() + "\n" + notes(figures, host_flags);
}

}  // namespace tavrine::bench

#include "bench/boot_cost_table.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "sim/board_config.h"

namespace tavrine::bench {
namespace {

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

std::string percent(double part, double whole) { return whole > 0 ? fixed(100.0 * part / whole, 2) + "%" : "-"; }

std::string change_against(double value, double reference) {
  if (reference <= 0) return "-";
  const double change = 100.0 * (value - reference) / reference;
  return (change >= 0 ? "+" : "") + fixed(change, 2) + "%";
}

double per_byte(uint64_t instructions, uint64_t bytes) {
  return bytes ? static_cast<double>(instructions) / static_cast<double>(bytes) : 0.0;
}

std::string milliseconds(std::chrono::nanoseconds time) {
  return fixed(static_cast<double>(time.count()) / 1e6, 1) + " ms";
}

uint64_t phase(const BootCount& count, Phase which) { return count.phases[static_cast<size_t>(which)]; }

// Everything outside the counted phases; the UART waits lie inside the console.
uint64_t rest_of(const BootCount& count) {
  uint64_t named = 0;
  for (size_t i = 0; i < phase_count; ++i)
    if (static_cast<Phase>(i) != Phase::uart_waits) named += count.phases[i];
  return count.instructions - named;
}

uint64_t overhead_of(const BootCount& count) {
  return count.instructions - phase(count, Phase::decoder) - phase(count, Phase::uart_waits);
}

double loader_per_byte(const Subject& s) { return per_byte(phase(s.loader, Phase::decoder), s.loader.kernel_bytes); }

double baseline_per_byte(const Subject& s, size_t level) {
  return per_byte(phase(s.baselines[level].boot, Phase::decoder), s.baselines[level].boot.kernel_bytes);
}

class Table {
 public:
  explicit Table(const std::vector<Subject>& subjects) : subjects_(subjects) {
    text_ = "|  |";
    for (const Subject& subject : subjects) text_ += " " + subject.label + " |";
    text_ += "\n|---|";
    for (size_t i = 0; i < subjects.size(); ++i) text_ += "---:|";
    text_ += "\n";
  }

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
  const std::vector<Subject>& subjects_;
  std::string text_;
};

std::string notes(const BenchFigures& figures, const std::string& host_flags) {
  std::string text = "The payload is";
  const auto& parts = figures.payload_parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    text += (i == 0 ? " " : i + 1 == parts.size() ? " and " : ", ") + parts[i].string();
  }
  text +=
      ", concatenated and packed by tavrine-image with its default settings. Shares are of the whole "
      "boot. The decoder is the SDK's Lzma... functions and the memcpy they call; the baseline is the same "
      "SDK decoder alone, driven by a bare program over the same stream, built with -Os (the loader's "
      "flags), -O2 and -O3. The UART waits depend on the simulated UART (" +
      std::to_string(sim::UartTiming{}.busy_reads_after_write) +
      " busy line status reads per character); on a board they last as long as the characters take to "
      "send. Host times: " +
      std::to_string(figures.subjects.empty() ? 0 : figures.subjects[0].host.runs) +
      " pairs of runs, the SDK decoder then xz back to back, output to /dev/null; the ratio of the two "
      "is taken in each pair, and its median and quartiles over the pairs. The SDK decoder is built for "
      "the host with " + host_flags + ".\n";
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
  table.phase_row("console, outside the UART waits",
                  [](const BootCount& c) { return phase(c, Phase::console) - phase(c, Phase::uart_waits); });
  table.phase_row("console: UART waits (the line status loops in console_putc)",
                  [](const BootCount& c) { return phase(c, Phase::uart_waits); });
  table.phase_row("decoder (LZMA SDK, -Os)", [](const BootCount& c) { return phase(c, Phase::decoder); });
  table.phase_row("decoder call set-up (lzma_decode_in_place)",
                  [](const BootCount& c) { return phase(c, Phase::decoder_call); });
  table.phase_row("cache line sync over the kernel", [](const BootCount& c) { return phase(c, Phase::kernel_sync); });
  table.phase_row("the rest (CP0 set-up, variable area, header, boot steps)", rest_of);
  table.phase_row("**whole boot**", [](const BootCount& c) { return c.instructions; });
  table.row("decoder: instructions per output byte", [](const Subject& s) { return fixed(loader_per_byte(s), 3); });
  table.row("**loader's overhead** (all but the decoder and the UART waits)", [](const Subject& s) {
    const uint64_t overhead = overhead_of(s.loader);
    return "**" + percent(static_cast<double>(overhead), static_cast<double>(s.loader.instructions)) + "** (" +
           grouped(overhead) + ")";
  });
  table.row("baseline decoder -Os: instructions per output byte",
            [](const Subject& s) { return fixed(baseline_per_byte(s, 0), 3); });
  table.row("**loader's decoder / baseline -Os**, per output byte", [](const Subject& s) {
    const double baseline = baseline_per_byte(s, 0);
    return "**" + (baseline > 0 ? fixed(loader_per_byte(s) / baseline, 4) : std::string("-")) + "**";
  });
  for (size_t level = 1; level < decoder_levels.size(); ++level) {
    table.row(std::string("baseline decoder -") + decoder_levels[level] + ": instructions per output byte (against -Os)",
              [level](const Subject& s) {
                return fixed(baseline_per_byte(s, level), 3) + " (" +
                       change_against(baseline_per_byte(s, level), baseline_per_byte(s, 0)) + ")";
              });
  }
  table.row("decoder code bytes: in the loader", [](const Subject& s) { return grouped(s.loader_decoder_code_bytes); });
  for (size_t level = 0; level < decoder_levels.size(); ++level) {
    table.row(std::string("decoder code bytes: baseline -") + decoder_levels[level], [level](const Subject& s) {
      const uint32_t bytes = s.baselines[level].decoder_code_bytes;
      return grouped(bytes) + (level == 0 ? "" : " (" + change_against(bytes, s.baselines[0].decoder_code_bytes) + ")");
    });
  }
  table.row("host: SDK decoder, whole process, median", [](const Subject& s) { return milliseconds(s.host.sdk_median); });
  table.row("host: `xz --format=lzma -d`, whole process, median",
            [](const Subject& s) { return milliseconds(s.host.xz_median); });
  table.row("host: SDK decoder / xz, per pair of runs: median (quartiles)", [](const Subject& s) {
    const Spread& ratio = s.host.sdk_over_xz;
    if (ratio.median <= 0) return std::string("-");
    return fixed(ratio.median, 2) + " (" + fixed(ratio.lower_quartile, 2) + " to " + fixed(ratio.upper_quartile, 2) + ")";
  });

  return "Boot cost in executed instructions, from the boot firmware's jump to the kernel entry, in the "
         "board simulator with its default board:\n\n" +
         table.text() + "\n" + notes(figures, host_flags);
}

}  // namespace tavrine::bench

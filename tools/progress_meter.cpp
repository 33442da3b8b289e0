/*
 * Redraws one stderr line in place, and only when the whole percentage changes, so frequent calls
 * stay cheap.
 */
#include "tools/progress_meter.h"

#include <cstdio>

namespace tavrine::image {

ProgressMeter::ProgressMeter(std::string label, bool shown)
    : label_(std::move(label)), shown_(shown) {}

ProgressMeter::~ProgressMeter() {
  if (line_open_) std::fputc('\n', stderr);
}

void ProgressMeter::update(std::uint64_t done, std::uint64_t total) {
  if (!shown_ || total == 0) return;
  // Division rounds down, so 1999 of 2000 shows 99 and 100 appears only when done reaches total.
  int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
  if (percent == last_percent_) return;
  last_percent_ = percent;
  std::fprintf(stderr, "\r%s %3d%%", label_.c_str(), percent);
  line_open_ = true;
  if (percent == 100) {
    std::fputc('\n', stderr);
    line_open_ = false;
  }
  std::fflush(stderr);
}

}  // namespace tavrine::image

// A one-line percentage on the terminal while a kernel is packed.
#pragma once

#include <cstdint>
#include <string>

namespace tavrine::image {

class ProgressMeter {
 public:
  // Shows nothing unless `shown` (stderr is a terminal).
  ProgressMeter(std::string label, bool shown);
  ~ProgressMeter();  // ends a line left open, so that a message can follow
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // Redraws when the percentage changes; ends the line at done == total.
  void update(std::uint64_t done, std::uint64_t total);

 private:
  std::string label_;
  bool shown_;
  int last_percent_ = -1;
  bool line_open_ = false;
};

}  // namespace tavrine::image

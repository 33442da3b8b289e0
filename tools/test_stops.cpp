#include "tools/test_stops.h"

#include <signal.h>

#include <cstdlib>

namespace tavrine::image {

void stop_point(std::string_view step) {
  static const char* const wanted = std::getenv("TAVRINE_IMAGE_STOP_AT");
  static bool stopped = false;
  if (stopped || !wanted || step != wanted) return;
  stopped = true;
  ::raise(SIGSTOP);
}

}  // namespace tavrine::image

#include "host/version.h"

#include "host/source_version.h"

namespace tavrine::host {

std::string version_line(std::string_view program) {
  std::string line = std::string(program) + " " + TAVRINE_VERSION;
  if (const std::string_view commit = TAVRINE_SOURCE_COMMIT; !commit.empty()) line += " (commit " + std::string(commit) + ")";
  return line;
}

}  // namespace tavrine::host

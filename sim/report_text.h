// The report as text for a person at a terminal: what tavrine-sim writes to standard error.
#pragma once

#include <string>

#include "sim/report.h"

namespace tavrine::sim {

std::string report_text(const Report& report);

}  // namespace tavrine::sim

// The report as one JSON object, with the keys that scripts rely on (tavrine-sim --help lists
// them). Numbers are JSON integers; keys for what was not asked for are left out.
#pragma once

#include <string>

#include "sim/report.h"

namespace tavrine::sim {

std::string report_json(const Report& report);

}  // namespace tavrine::sim

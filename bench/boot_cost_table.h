// The benchmark's figures as one Markdown table, a column per stream, with the notes that say
// what was measured.
#pragma once

#include <string>

#include "bench/bench_run.h"

namespace tavrine::bench {

// `host_flags`: the flags the host decoder was built with, for the notes.
std::string boot_cost_table(const BenchFigures& figures, const std::string& host_flags);

}  // namespace tavrine::bench

// What --version prints: which release of the sources a program was built from.
#pragma once

#include <string>
#include <string_view>

namespace tavrine::host {

// "tavrine-image 0.2.0", and " (commit 0123456789ab)" when built from a git checkout, with
// ", modified" when the checkout had changes.
std::string version_line(std::string_view program);

}  // namespace tavrine::host

/*
 * Copies strerror's text at once, since later calls may overwrite it.
 */
#include "host/error.h"

#include <cstring>

namespace tavrine::host {

std::string system_error_text(int error_number) { return std::strerror(error_number); }

}  // namespace tavrine::host

#include <cstdlib>

#include "host/cross_tools.h"
#include "tools/image_linker.h"
#include "tools/toolchain_paths.h"

namespace tavrine::image {

Toolchain default_toolchain() {
  const char* kit_override = std::getenv("TAVRINE_LOADER_KIT");
  return {host::cross_ld, host::cross_objcopy,
          kit_override && *kit_override ? kit_override : default_loader_kit_dir};
}

}  // namespace tavrine::image

/*
 * Fills in the default tool and kit paths; an empty TAVRINE_LOADER_KIT counts as unset.
 */
#include <cstdlib>

#include "tools/image_linker.h"
#include "tools/toolchain_paths.h"

namespace tavrine::image {

Toolchain default_toolchain() {
  const char* kit_override = std::getenv("TAVRINE_LOADER_KIT");
  return {TAVRINE_IMAGE_CROSS_LD, TAVRINE_IMAGE_CROSS_OBJCOPY,
          kit_override && *kit_override ? kit_override : TAVRINE_IMAGE_LOADER_KIT_DIR};
}

}  // namespace tavrine::image

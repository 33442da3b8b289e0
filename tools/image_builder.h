// The whole run of tavrine-image: read and check the input, pack it when it is a raw kernel,
// link the image, wrap it as the delivered file, and put the three outputs in place together.
#pragma once

#include "tools/command_line.h"
#include "tools/image_linker.h"
#include "tools/kernel_packer.h"
#include "tools/run_summary.h"

namespace tavrine::image {

// Returns the figures of what it built. Throws ImageError (a refusal or failure, nothing
// replaced) or Interrupted.
RunSummary build_image(const Options& options, const Toolchain& toolchain,
                       const PackingProgress& progress);

}  // namespace tavrine::image

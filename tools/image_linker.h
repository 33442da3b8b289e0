// Linking a loader image for a payload stream from the loader kit: the entry routine first, the
// payload stream as input section .payload, the rest of the loader from its library, laid out by
// the kit's linker script.
#pragma once

#include <filesystem>

namespace tavrine::image {

struct Toolchain {
  std::filesystem::path ld;
  std::filesystem::path objcopy;
  std::filesystem::path kit_dir;  // startup.o, libtavrine-loader.a, loader.ld
};

// The cross binutils and the kit of this build; the environment variable TAVRINE_LOADER_KIT,
// when set, names another kit directory.
Toolchain default_toolchain();

// Refuses, naming the kit directory, a kit that lacks one of its three files.
void check_loader_kit(const Toolchain& toolchain);

// Links the stream file `stream_name` inside `work_dir` there into loader.debug.elf (the image
// at its link address, with symbols) and loader.bin (the raw image), as host/loader_image.h
// names them. Throws ImageError with the tool's own messages when a step fails.
void link_image(const Toolchain& toolchain, const std::filesystem::path& work_dir,
                const std::filesystem::path& stream_name);

}  // namespace tavrine::image

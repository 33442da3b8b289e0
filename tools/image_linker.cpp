#include "tools/image_linker.h"

#include <string>
#include <system_error>
#include <vector>

#include "host/error.h"
#include "host/loader_image.h"
#include "host/program_runner.h"
#include "tools/image_error.h"

namespace tavrine::image {
namespace {

constexpr const char* startup_object_name = "startup.o";
constexpr const char* loader_library_name = "libtavrine-loader.a";
constexpr const char* linker_script_name = "loader.ld";
constexpr const char* payload_object_name = "payload.o";

// What the step wrote, standard output and error in the order written, follows the reason.
void run_step(const std::filesystem::path& program, std::vector<std::string> arguments,
              const std::filesystem::path& work_dir, const std::string& step) {
  host::ProgramResult result;
  try {
    result = host::run_program({.program = program,
                                .arguments = std::move(arguments),
                                .directory = work_dir,
                                .output = host::ProgramRequest::Output::merged});
  } catch (const host::Error& error) {
    throw ImageError(program, "cannot be started for " + step + ": " + error.what());
  }
  if (result.succeeded()) return;
  std::string reason = step + " failed (" + result.outcome() + ")";
  if (!result.output.empty()) reason += ":\n" + result.output;
  while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  throw ImageError(program, reason);
}

}  // namespace

void check_loader_kit(const Toolchain& toolchain) {
  for (const char* name : {startup_object_name, loader_library_name, linker_script_name}) {
    std::error_code error;
    // The error_code overload returns false where the other would throw, so a kit directory that
    // cannot be examined gets this same refusal.
    if (!std::filesystem::is_regular_file(toolchain.kit_dir / name, error))
      throw ImageError(toolchain.kit_dir,
                       std::string("the loader kit has no ") + name +
                           " (build the target side first, or point TAVRINE_LOADER_KIT at a kit)");
  }
}

void link_image(const Toolchain& toolchain, const std::filesystem::path& work_dir,
                const std::filesystem::path& stream_name) {
  // The tools run inside work_dir; the kit is reached from there by absolute paths.
  const std::filesystem::path kit = std::filesystem::absolute(toolchain.kit_dir);

  // The input file's name decides objcopy's symbol names; they are not used, the section is.
  run_step(toolchain.objcopy,
           {"-I", "binary", "-O", "elf32-tradlittlemips", "-B", "mips", "--rename-section",
            ".data=.payload,alloc,load,readonly,data,contents", stream_name.string(),
            payload_object_name},
           work_dir, "turning the payload stream into an object");
  // --gc-sections keeps only what the entry routine reaches: the SDK decoder's unused calls stay out.
  run_step(toolchain.ld,
           {"-T", (kit / linker_script_name).string(), "--orphan-handling=error", "--gc-sections",
            "-o", std::string(host::debug_elf_name), (kit / startup_object_name).string(),
            payload_object_name, (kit / loader_library_name).string()},
           work_dir, "linking the loader image with the kit in " + kit.string());
  run_step(toolchain.objcopy,
           {"-O", "binary", std::string(host::debug_elf_name), std::string(host::raw_image_name)},
           work_dir, "extracting the raw image");
}

}  // namespace tavrine::image

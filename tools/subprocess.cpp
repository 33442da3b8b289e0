#include "tools/subprocess.h"

#include "host/program_runner.h"

namespace tavrine::image {

ProgramResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory) {
  host::ProgramResult result = host::run_program({.program = program,
                                                  .arguments = arguments,
                                                  .directory = directory,
                                                  .output = host::ProgramRequest::Output::merged});
  return {result.succeeded(), result.outcome(), std::move(result.output)};
}

}  // namespace tavrine::image

// tavrine-sample-seal UNSEALED SEALED WORD: stores the checksum into the last word of the sample
// kernel's flat binary UNSEALED and writes the result to SEALED, and the checksum word alone to
// WORD (for the linked ELF's checksum section). Leaves neither output behind when it fails.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/error.h"
#include "host/input_file.h"
#include "host/output_file.h"
#include "samples/sample_error.h"
#include "samples/sample_image.h"
#include "samples/seal.h"

int main(int argc, char** argv) {
  try {
    if (argc != 4) throw tavrine::sample::UsageError("expected UNSEALED, SEALED and WORD");
    std::vector<std::uint8_t> image = tavrine::host::read_file(argv[1]);
    try {
      tavrine::sample::seal_image(image);
    } catch (const tavrine::sample::SealError& error) {
      throw tavrine::host::FileError(argv[1], error.what());
    }
    const std::vector<std::uint8_t> word(image.end() - SAMPLE_CHECKSUM_SIZE, image.end());
    tavrine::host::write_file_atomically(argv[2], image);
    try {
      tavrine::host::write_file_atomically(argv[3], word);
    } catch (...) {
      std::error_code ignored;
      std::filesystem::remove(argv[2], ignored);
      throw;
    }
    return 0;
  } catch (const tavrine::sample::UsageError& error) {
    std::fprintf(stderr,
                 "tavrine-sample-seal: %s\nusage: tavrine-sample-seal UNSEALED SEALED WORD\n",
                 error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavrine-sample-seal: %s\n", error.what());
    return 1;
  }
}

// tavrine-fuzz-seeds DIR: writes the fuzz targets' seed corpora, one folder per target under DIR,
// from the project's own streams and fixtures: SDK streams of kernel-like data over several
// properties, the symbol writer's hand-made streams (each repeat form, end markers, the invalid
// first symbols), the reliability campaign's saved streams and the default image's payload.
// Made at build time, so that no corpus of binaries is kept in the repository.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/seeds/seed_corpus.h"
#include "host/error.h"
#include "host/output_file.h"

namespace {

namespace fs = std::filesystem;

void write_corpus(const fs::path& dir, const std::vector<tavrine::fuzz::Seed>& seeds) {
  fs::create_directories(dir);
  for (const auto& seed : seeds) tavrine::host::write_file_atomically(dir / seed.name, seed.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavrine-fuzz-seeds DIR\n");
    return 2;
  }
  try {
    const fs::path out = argv[1];
    for (const auto& corpus : tavrine::fuzz::seed_corpora()) write_corpus(out / corpus.target, corpus.seeds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavrine-fuzz-seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}

// The fuzz targets' seed corpora, made from the project's own streams and fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrine::fuzz {

struct Seed {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

struct Corpus {
  std::string target;  // the fuzz target's name, which is also its corpus folder's
  std::vector<Seed> seeds;
};

std::vector<Corpus> seed_corpora();

}  // namespace tavrine::fuzz

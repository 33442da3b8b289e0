// The real streams that the campaign damages: the sample kernel (the default payload) and real
// MIPS code, packed by the LZMA SDK's encoder with several lc/lp/pb settings, the extreme
// lc + lp = 12 among them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrine::reliability {

struct KernelSources {
  std::filesystem::path sample_kernel;
  // Concatenated, these make the multi-megabyte kernel (the cross toolchain's MIPS libraries).
  std::vector<std::filesystem::path> large_kernel_parts;
};

struct BaseStream {
  std::string name;  // e.g. "sample kernel, lc1 lp2 pb2"
  std::vector<uint8_t> stream;
  bool large = false;
};

// The MIPS shared libraries of the cross toolchain, about 5 MB of real MIPS code together.
std::vector<std::filesystem::path> default_large_kernel_parts();

// Packs every base stream (in parallel); the large ones only when `with_large`. Throws
// host::FileError naming a source file that cannot be read.
std::vector<BaseStream> make_base_streams(const KernelSources& sources, bool with_large);

}  // namespace tavrine::reliability

/*
 * Packs kernels into LZMA streams under several sets of properties, each labelled with its source
 * and settings. The bytes come from the sample kernel, from the large parts joined end to end, and
 * from a slice cut out of that joined kernel. Each job is encoded on a thread of its own, and the
 * results are collected in job order, whichever finishes first. The large parts are read even when
 * no large stream is wanted, because the slice needs them.
 */
#include "campaign/base_streams.h"

#include <future>

#include "host/error.h"
#include "host/input_file.h"
#include "host/lzma_sdk.h"

namespace tavrine::reliability {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr unsigned dictionary_bits = 21;  // tavrine-image's default, 2 MiB
// A small stream of real code: a slice from well inside the libraries, past libc's headers and
// symbol tables.
constexpr size_t code_slice_offset = 1u << 20;
constexpr size_t code_slice_size = 192u << 10;

struct Packing {
  unsigned lc, lp, pb;
  bool end_marker = false;
};

// Without this test an empty part would vanish unnoticed in the joined kernel.
Bytes read_kernel(const fs::path& path) {
  Bytes bytes = host::read_file(path);
  if (bytes.empty()) throw host::FileError(path, "is empty, no kernel to pack");
  return bytes;
}

std::string describe(const std::string& source, const Packing& packing) {
  return source + ", lc" + std::to_string(packing.lc) + " lp" + std::to_string(packing.lp) + " pb" +
         std::to_string(packing.pb) + (packing.end_marker ? ", end marker" : "");
}

std::string megabytes(size_t size) {
  // Adding half a MiB before the shift rounds to the nearest tenth: 1,000,000 bytes give
  // 10,524,288 >> 20 = 10, shown as "1.0 MiB".
  const size_t tenths = (size * 10 + (1 << 19)) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

}  // namespace

// The order matters: the slice is cut at a fixed offset in the joined parts, so reordering them
// can change its bytes.
std::vector<fs::path> default_large_kernel_parts() {
  const fs::path lib = "/usr/mipsel-linux-gnu/lib";
  return {lib / "libc.so.6", lib / "libstdc++.so.6", lib / "libm.so.6", lib / "libgomp.so.1"};
}

std::vector<BaseStream> make_base_streams(const KernelSources& sources, bool with_large) {
  const Bytes sample = read_kernel(sources.sample_kernel);
  Bytes large;
  for (const fs::path& part : sources.large_kernel_parts) {
    const Bytes bytes = read_kernel(part);
    large.insert(large.end(), bytes.begin(), bytes.end());
  }
  // At least 1,048,576 + 196,608 = 1,245,184 bytes are needed; with fewer, the iterators below
  // would run past the end.
  if (large.size() < code_slice_offset + code_slice_size) {
    throw host::Error("the large kernel's parts hold " + std::to_string(large.size()) +
                      " bytes; the campaign needs at least " + std::to_string(code_slice_offset + code_slice_size));
  }
  const Bytes code_slice(large.begin() + code_slice_offset, large.begin() + code_slice_offset + code_slice_size);

  struct Job {
    std::string source;
    const Bytes* kernel;
    Packing packing;
    bool large;
  };
  std::vector<Job> jobs = {
      {"sample kernel", &sample, {1, 2, 2}, false},  // the default payload
      {"sample kernel", &sample, {0, 0, 0}, false},
      {"sample kernel", &sample, {3, 0, 2, true}, false},
      {"sample kernel", &sample, {8, 4, 4}, false},  // lc + lp = 12: the 12.6 MB workspace
      {"MIPS code (192 KiB)", &code_slice, {1, 2, 2}, false},
  };
  if (with_large) {
    const std::string name = "MIPS libraries (" + megabytes(large.size()) + ")";
    jobs.push_back({name, &large, {1, 2, 2}, true});
    jobs.push_back({name, &large, {8, 4, 0}, true});
  }

  // The threads refer to elements of jobs and, through them, to the local kernels, so jobs must
  // not grow from here on. If one encoding throws, get() rethrows it here, and the futures still
  // held wait for their threads when destroyed. Being declared after jobs and the kernels, packed
  // is destroyed before them.
  std::vector<std::future<Bytes>> packed;
  for (const Job& job : jobs) {
    packed.push_back(std::async(std::launch::async, [&job] {
      return host::lzma_encode(*job.kernel, {.lc = job.packing.lc,
                                             .lp = job.packing.lp,
                                             .pb = job.packing.pb,
                                             .dict_bits = dictionary_bits,
                                             .end_marker = job.packing.end_marker});
    }));
  }
  std::vector<BaseStream> bases;
  for (size_t i = 0; i < jobs.size(); ++i) {
    bases.push_back({describe(jobs[i].source, jobs[i].packing), packed[i].get(), jobs[i].large});
  }
  return bases;
}

}  // namespace tavrine::reliability

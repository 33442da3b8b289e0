// tavrine-bench-decode STREAM: the LZMA SDK's decoder built for the host, decoding a whole .lzma
// stream as the loader does (one call, the output as the dictionary) and writing the output to
// standard output. The benchmark times it as a whole process against xz.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "bench/stream_decode.h"
#include "host/error.h"
#include "host/input_file.h"

// Far beyond any kernel, and far below the unknown size (all ones) that xz may write.
constexpr uint64_t most_output = uint64_t{1} << 32;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavrine-bench-decode STREAM.lzma  (the output goes to standard output)\n");
    return 2;
  }
  std::vector<uint8_t> stream;
  try {
    stream = tavrine::host::read_file(argv[1]);
  } catch (const tavrine::host::Error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  const uint32_t cell_count = bench_stream_cell_count(stream.data(), stream.size());
  if (cell_count == 0) {
    std::fprintf(stderr, "%s: not a .lzma stream (header too short or properties byte out of range)\n", argv[1]);
    return 1;
  }
  const uint64_t size = bench_stream_output_size(stream.data(), stream.size());
  if (size > most_output) {
    std::fprintf(stderr, "%s: the header's size %llu is more than this decoder takes\n", argv[1],
                 static_cast<unsigned long long>(size));
    return 1;
  }
  std::vector<uint32_t> cells(cell_count);
  std::vector<uint8_t> output(size);
  if (bench_decode_stream(stream.data(), stream.size(), cells.data(), output.data(), output.size()) !=
      BENCH_DECODE_OK) {
    std::fprintf(stderr, "%s: the stream does not decode to the size in its header\n", argv[1]);
    return 1;
  }
  for (size_t done = 0; done < output.size();) {
    const ssize_t written = ::write(STDOUT_FILENO, output.data() + done, output.size() - done);
    if (written <= 0) {
      std::fprintf(stderr, "%s: cannot write the output\n", argv[1]);
      return 1;
    }
    done += static_cast<size_t>(written);
  }
  return 0;
}

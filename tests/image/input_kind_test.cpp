// How an .lzma stream is told from a raw kernel without a magic: every encoder's stream bears
// all the marks, and no raw kernel is taken for a stream, not even one whose start bears them.
#include "tools/input_kind.h"

#include <gtest/gtest.h>

#include "host/input_file.h"
#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "host/output_file.h"
#include "host/program_runner.h"
#include "tests/image/test_support.h"

namespace tavrine::image {
namespace {

using testing::Bytes;
using testing::ScratchDir;

TEST(StreamMarks, EveryEncodersStreamBearsThemAll) {
  const Bytes kernel = testing::kernel_like_bytes(20000, 4);
  std::vector<Bytes> streams;
  for (unsigned dict_bits = host::min_dict_bits; dict_bits <= host::max_dict_bits; ++dict_bits)
    streams.push_back(host::lzma_encode(kernel, {.dict_bits = dict_bits}));
  for (const host::EncoderSettings settings :
       {host::EncoderSettings{.lc = 0, .lp = 0, .pb = 0},
        host::EncoderSettings{.lc = 8, .lp = 4, .pb = 4},
        host::EncoderSettings{.lc = 3, .lp = 0, .pb = 2, .end_marker = true}})
    streams.push_back(host::lzma_encode(kernel, settings));
  // A dictionary of 2^n + 2^(n-1), as encoders round 3 MiB, and the unknown size.
  Bytes stream = host::lzma_encode(kernel, {});
  Bytes odd_dictionary = stream;
  odd_dictionary[4] = 0;
  odd_dictionary[3] = 0x30;  // 0x00300000
  streams.push_back(odd_dictionary);
  Bytes unknown_size = stream;
  std::fill(unknown_size.begin() + 5, unknown_size.begin() + 13, 0xFF);
  streams.push_back(unknown_size);

  ScratchDir scratch;
  host::write_file_atomically(scratch / "kernel", kernel);
  host::run_checked({.program = TAVRINE_TEST_LZMA_ALONE,
                     .arguments = {"e", "kernel", "kernel.lzma", "-d24"},
                     .directory = scratch.path(),
                     .output = host::ProgramRequest::Output::merged});
  streams.push_back(host::read_file(scratch / "kernel.lzma"));

  for (std::size_t i = 0; i < streams.size(); ++i)
    EXPECT_EQ(missing_stream_marks(streams[i]), std::vector<std::string>{}) << "stream " << i;
}

void expect_packed_as_a_kernel(const ScratchDir& scratch, const std::string& name,
                               const Bytes& bytes) {
  host::write_file_atomically(scratch / name, bytes);
  EXPECT_NO_THROW(check_raw_kernel_kind(host::InputFile(scratch / name))) << name;
}

TEST(StreamMarks, NoRawKernelIsTakenForAStream) {
  ScratchDir scratch;
  EXPECT_NO_THROW(check_raw_kernel_kind(host::InputFile(TAVRINE_TEST_SAMPLE_KERNEL)));
  Bytes zeros_then_code(8192, 0);
  const Bytes code = testing::kernel_like_bytes(10000);
  zeros_then_code.insert(zeros_then_code.end(), code.begin(), code.end());
  expect_packed_as_a_kernel(scratch, "zeros_then_code", zeros_then_code);
  expect_packed_as_a_kernel(scratch, "zeros", Bytes(100, 0));
  for (std::uint32_t seed = 1; seed <= 64; ++seed) {
    expect_packed_as_a_kernel(scratch, "code_" + std::to_string(seed),
                              testing::kernel_like_bytes(4000, seed));
    expect_packed_as_a_kernel(scratch, "random_" + std::to_string(seed),
                              testing::random_bytes(4000, seed));
  }
}

// nop; lui gp, 0x8008; nop; nop; then code: every mark of a stream (properties 0, a dictionary
// of 2^27, a size of 0x3C1C80, a data byte 0), which the decoder then finds is not one.
TEST(StreamMarks, AKernelWhoseStartBearsThemIsPackedAfterAll) {
  Bytes start = {0x00, 0x00, 0x00, 0x00, 0x08, 0x80, 0x1C, 0x3C,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes code = testing::kernel_like_bytes(10000);
  start.insert(start.end(), code.begin(), code.end());
  ASSERT_EQ(missing_stream_marks(start), std::vector<std::string>{});
  ScratchDir scratch;
  expect_packed_as_a_kernel(scratch, "kernel", start);
}

}  // namespace
}  // namespace tavrine::image

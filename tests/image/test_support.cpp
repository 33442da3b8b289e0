/*
 * Sets up files, .lzma streams and toolchains for the image tool's tests, and reads results back.
 * File helpers throw std::runtime_error when a file cannot be opened, so a broken setup is not
 * mistaken for a test result, while unpack_stream and real_toolchain return nothing for an
 * expected "no". Streams are built and taken apart with the tool's own header code, but the data
 * is decoded by the LZMA SDK.
 */
#include "tests/image/test_support.h"

#include <fcntl.h>
#include <lzma/LzmaDec.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tools/lzma_stream.h"

namespace tavrine::image::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrine-image-test-XXXXXX");
  // mkdtemp replaces the X's in place and needs them at the end of a writable string, so path_ can
  // only be set afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overloads keep the destructor from throwing, which would end the test program.
  // Each entry gets its permissions before increment() descends into it.
  std::error_code error;
  // Make every directory writable again, so that a test that took away permissions cleans up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

// Replaces an existing file but creates no parent directories; without them the open fails and
// this throws.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void make_sparse_file(const std::filesystem::path& path, std::uint64_t size) {
  // resize_file needs an existing file. The bytes it adds read as zeros.
  write_file(path, {});
  std::filesystem::resize_file(path, size);
}

std::vector<std::string> directory_entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

// Nothing is validated, so tests can build headers that must be refused. The header's field order
// differs from the parameters' order here.
Bytes lzma_stream(std::uint8_t properties, std::uint64_t uncompressed_size, Bytes data,
                  std::uint32_t dictionary_size) {
  auto header = encode_stream_header({properties, dictionary_size, uncompressed_size});
  Bytes stream(header.size() + data.size());
  std::copy(header.begin(), header.end(), stream.begin());
  std::copy(data.begin(), data.end(), stream.begin() + header.size());
  return stream;
}

// The standard fixes mt19937's sequence, so a seed gives the same bytes on every platform.
Bytes random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

namespace {
void* sdk_alloc(void*, size_t size) { return std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc sdk_allocator = {sdk_alloc, sdk_free};
}  // namespace

std::optional<Bytes> unpack_stream(std::span<const std::uint8_t> stream) {
  if (stream.size() < lzma_header_size) return std::nullopt;
  StreamHeader header = parse_stream_header(stream);
  // The whole output is allocated from the header's size before decoding, so callers must pass
  // streams whose stated size fits in memory.
  Bytes output(header.uncompressed_size);
  SizeT output_size = output.size();
  SizeT input_size = stream.size() - lzma_header_size;
  ELzmaStatus status;
  // Both sizes go in as capacities and come back as bytes produced and consumed. LZMA_FINISH_ANY
  // lets decoding stop once the output is full, so an end marker stays unread and counts as
  // leftover input below.
  SRes result =
      LzmaDecode(output.data(), &output_size, stream.data() + lzma_header_size, &input_size,
                 stream.data(), LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &sdk_allocator);
  if (result != SZ_OK || output_size != output.size()) return std::nullopt;
  if (input_size != stream.size() - lzma_header_size) return std::nullopt;
  return output;
}

// The top byte is cast before the shift because a value of 0x80 or more would not fit in an int.
// Bytes 78 56 34 12 give 0x12345678. The caller must keep offset + 4 within the span.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::optional<Toolchain> real_toolchain() {
  Toolchain toolchain = default_toolchain();
  // Only the kit's files are looked for, not the cross tools.
  for (const char* name : {"startup.o", "libtavrine-loader.a", "loader.ld"})
    if (!std::filesystem::exists(toolchain.kit_dir / name)) return std::nullopt;
  return toolchain;
}

Toolchain broken_toolchain(const std::filesystem::path& kit_dir) {
  std::filesystem::create_directories(kit_dir);
  const std::string junk = "not an object\n";
  for (const char* name : {"startup.o", "libtavrine-loader.a", "loader.ld"})
    write_file(kit_dir / name,
               std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()));
  // Only the kit directory is swapped, so the default tools still run and fail on the junk files.
  Toolchain toolchain = default_toolchain();
  toolchain.kit_dir = kit_dir;
  return toolchain;
}

}  // namespace tavrine::image::testing

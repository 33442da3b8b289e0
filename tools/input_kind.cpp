#include "tools/input_kind.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/cross_tools.h"
#include "host/elf32_file.h"
#include "host/hex.h"
#include "host/lzma_sdk.h"
#include "host/lzma_stream_format.h"
#include "platform/memory_map.h"
#include "tools/image_error.h"
#include "tools/lzma_stream.h"

namespace tavrine::image {
namespace {

namespace fs = std::filesystem;
using host::hex;

// What a file's kind is told from: the magic and the .lzma header's marks lie within its first
// bytes; a file that bears those marks is decoded from this much, and into this much, to be sure:
// an encoder's stream decodes without an error, while anything else is found out within the
// first few hundred bytes.
constexpr std::size_t probe_input_bytes = 64 << 10;
constexpr std::uint64_t probe_output_bytes = 4 << 20;

// An ELF file is read whole to find its segments; a kernel with all its debugging information
// stays far below this, and anything larger is refused unread.
constexpr std::uint64_t max_elf_bytes = std::uint64_t{1} << 30;

// The formats a kernel is often kept in, by the magic at their start. A raw MIPS kernel starts
// with instructions (or zeros), none of which begins with these bytes.
struct Compressed {
  std::string_view name;
  std::string_view magic;
  std::string_view unpacker;
};
constexpr Compressed compressed_formats[] = {
    {"a gzip file", "\x1F\x8B", "gunzip"},
    {"an xz file",
     std::string_view("\xFD"
                      "7zXZ\0",
                      6),
     "unxz"},
    {"a bzip2 file", "BZh", "bunzip2"},  // then the block size, '1' to '9'
    {"a zstd file", "\x28\xB5\x2F\xFD", "unzstd"},
};

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

bool is_elf(std::span<const std::uint8_t> start) {
  return starts_with(start, std::string_view(ELFMAG, SELFMAG));
}

const Compressed* compressed_format(std::span<const std::uint8_t> start) {
  for (const Compressed& format : compressed_formats) {
    if (!starts_with(start, format.magic)) continue;
    if (format.magic == "BZh" && (start.size() < 4 || start[3] < '1' || start[3] > '9')) continue;
    return &format;
  }
  return nullptr;
}

// A file name as a shell takes it: quoted when it holds anything but the plainest characters.
std::string shell_word(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./+-=:,@%", c);
  });
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Where the raw image of an ELF kernel is suggested to go: beside it, as NAME.bin.
fs::path raw_image_beside(const fs::path& elf_file) {
  fs::path raw = elf_file;
  raw.replace_extension(".bin");
  return raw == elf_file ? fs::path(elf_file.string() + ".raw") : raw;
}

// Refuses an ELF file given where `expected` (a raw kernel image, an .lzma stream) belongs, with
// where it runs and what to do instead.
[[noreturn]] void refuse_elf(const fs::path& file, std::string_view expected, bool as_stream) {
  const std::string is_not = ", not " + std::string(expected);
  std::optional<host::Elf32File> elf;
  try {
    elf = host::Elf32File::read(file, {.max_file_bytes = max_elf_bytes});
  } catch (const host::FileError& error) {
    throw ImageError(file,
                     "is an ELF file" + is_not +
                         ", nor a MIPS kernel that this loader could boot: " + error.reason());
  }
  const auto loadable = elf->loadable_segments();
  if (loadable.empty()) throw ImageError(file, "is an ELF file with no loadable segment" + is_not);
  std::uint32_t load_address = UINT32_MAX;
  for (std::size_t index : loadable)
    load_address = std::min(load_address, elf->program_headers()[index].p_vaddr);
  const std::uint32_t entry = elf->header().e_entry;

  const std::string what = "is an ELF file (loaded at " + hex(load_address, 8) + ", entered at " +
                           hex(entry, 8) + ")" + is_not;
  if (load_address == TAVRINE_KERNEL_LOAD_ADDRESS && entry == TAVRINE_KERNEL_LOAD_ADDRESS) {
    const std::string objcopy = fs::path(host::cross_objcopy).filename().string();
    throw ImageError(
        file, what + "; give tavrine-image" + (as_stream ? ", without --stream," : "") +
                  " the raw kernel made with: " + objcopy + " -O binary " +
                  shell_word(file.string()) + " " + shell_word(raw_image_beside(file).string()));
  }
  throw ImageError(file, what + ": this kernel is not linked to run from " +
                             hex(TAVRINE_KERNEL_LOAD_ADDRESS, 8) +
                             ", where the loader unpacks and enters it, and cannot be booted by "
                             "this loader");
}

// A dictionary size as encoders write it: the SDK's encoder and xz round the size up to 2^n or
// 2^n + 2^(n-1), and neither writes less than 4 KiB.
bool is_encoder_dictionary(std::uint32_t size) {
  constexpr std::uint32_t least = 1u << 12;
  return size >= least &&
         (std::has_single_bit(size) || (size % 3 == 0 && std::has_single_bit(size / 3)));
}

// Whether the decoder takes the start of a file that looks like an .lzma stream: no data error in
// its first bytes (an end, the output room filled or the probe's input used up are all fine).
bool decodes_as_lzma(std::span<const std::uint8_t> start) {
  const host::StreamHeader header = host::parse_stream_header(start);
  const std::uint64_t room = std::min(header.uncompressed_size, probe_output_bytes);
  return host::sdk_decode(start, static_cast<std::size_t>(room)).result != SZ_ERROR_DATA;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

}  // namespace

// An .lzma stream has no magic; what tells one is the four marks that every encoder leaves on
// it: a properties byte below 225; a dictionary size of an encoder's form (above); a size that is
// known and fits the kernel area (1 to 0x01FFF000 bytes) or is all ones ("unknown", as
// xz --format=lzma writes it); and a first data byte of 0, which the range encoder always writes.
//
// A raw MIPS kernel starts with instructions or zeros. Zeros miss two marks (a dictionary and a
// size of 0). For instructions to bear all four, the upper three bytes of the first word and the
// low byte of the second would have to be one of the 40 dictionary sizes, the next words a small
// size, and the byte after them 0; where a kernel's start does all the same, the decoder has the
// last word before it is refused as a stream. Streams made by hand for tests may miss one mark
// (a dictionary size of 0, a size of 0, a first data byte that is not 0) and must still build
// with --stream; a file that misses two is taken for a raw kernel there.
std::vector<std::string> missing_stream_marks(std::span<const std::uint8_t> start) {
  if (start.size() < host::lzma_header_size) return {"it is shorter than the 13-byte header"};
  const host::StreamHeader header = host::parse_stream_header(start);
  std::vector<std::string> missing;
  if (header.properties >= host::lzma_properties_limit)
    missing.push_back("its properties byte " + hex(header.properties, 2) + " is 225 or more");
  if (!is_encoder_dictionary(header.dictionary_size))
    missing.push_back("its dictionary size " + hex(header.dictionary_size, 8) +
                      " is not one an encoder writes");
  const bool size_plausible =
      (header.uncompressed_size >= 1 && header.uncompressed_size <= TAVRINE_KERNEL_AREA_SIZE) ||
      header.uncompressed_size == host::lzma_unknown_size;
  if (!size_plausible)
    missing.push_back(
        "its kernel size " + hex(header.uncompressed_size) +
        (header.uncompressed_size == 0 ? " is no kernel" : " does not fit the kernel area"));
  if (start.size() == host::lzma_header_size)
    missing.push_back("it has no data after the header");
  else if (start[host::lzma_header_size] != 0)
    missing.push_back("its data does not start with the 0 byte that encoders write");
  return missing;
}

void check_raw_kernel_kind(const host::InputFile& input) {
  const fs::path& file = input.path();
  const std::vector<std::uint8_t> start = input.read_start(probe_input_bytes);
  constexpr std::string_view expected = "a raw kernel image";
  if (is_elf(start)) refuse_elf(file, expected, false);
  if (const Compressed* format = compressed_format(start))
    throw ImageError(file, "is " + std::string(format->name) + ", not " + std::string(expected) +
                               ": unpack it (" + std::string(format->unpacker) +
                               ") and give tavrine-image the kernel it holds");
  if (missing_stream_marks(start).empty() && decodes_as_lzma(start))
    throw ImageError(file, "is an .lzma stream, not " + std::string(expected) + ": use --stream " +
                               shell_word(file.string()));
}

void check_stream_kind(const fs::path& file, std::span<const std::uint8_t> stream) {
  constexpr std::string_view expected = "an .lzma stream";
  if (is_elf(stream)) refuse_elf(file, expected, true);
  if (const Compressed* format = compressed_format(stream))
    throw ImageError(file,
                     "is " + std::string(format->name) + ", not " + std::string(expected) +
                         ": unpack it (" + std::string(format->unpacker) +
                         ") and give tavrine-image the raw kernel it holds, without --stream");
  const std::vector<std::string> missing = missing_stream_marks(stream);
  const std::string raw_kernel = "the file looks like a raw kernel rather than an .lzma stream (" +
                                 joined(missing) + "): give it without --stream to pack it";
  try {
    check_stream(file, stream);
  } catch (const ImageError& error) {
    if (stream.size() < host::lzma_header_size || missing.size() < 2) throw;
    throw ImageError(file, error.reason() + "; " + raw_kernel);
  }
  if (missing.size() >= 2) throw ImageError(file, raw_kernel);
}

}  // namespace tavrine::image

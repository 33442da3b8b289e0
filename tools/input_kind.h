// What a file given to tavrine-image is, told by its first bytes, so that a file that cannot be
// what the command line says is refused by what it is: an ELF file, a gzip, xz, bzip2 or zstd
// file, an .lzma stream, or (given as a stream) a raw kernel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/input_file.h"

namespace tavrine::image {

// Refuses, naming the file, what cannot be a raw kernel image: an ELF file (with its load address
// and entry, and what to do instead), a compressed file, an .lzma stream. Reads only the file's
// start, and an ELF file through host::Elf32File.
void check_raw_kernel_kind(const host::InputFile& input);

// Refuses, naming the file, a stream that is an ELF file, a compressed file or what looks like a
// raw kernel, and what check_stream (tools/lzma_stream.h) refuses, saying so when the file looks
// like a raw kernel.
void check_stream_kind(const std::filesystem::path& file, std::span<const std::uint8_t> stream);

// The marks of an encoder's .lzma stream that the file's start lacks, each said as a reason;
// none for a stream that an encoder wrote (see input_kind.cpp).
std::vector<std::string> missing_stream_marks(std::span<const std::uint8_t> start);

}  // namespace tavrine::image

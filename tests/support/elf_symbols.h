// The symbols of a cross-built ELF file, by name, as the cross toolchain's nm lists them: how
// tests find the link-time addresses of an image (payload bounds, stack top, local labels).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

std::map<std::string, uint32_t> elf_symbols(const std::filesystem::path& elf);

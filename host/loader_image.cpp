/*
 * Ties a loader folder's files together by the symbols of its debug ELF. The symbols' order is
 * checked first, because the size subtractions rely on it, and the raw image must have the length
 * they give before the payload is cut out.
 */
#include "host/loader_image.h"

#include "host/elf32_file.h"
#include "host/error.h"
#include "host/input_file.h"
#include "platform/memory_map.h"

namespace tavrine::host {

uint32_t LoaderImage::image_size() const { return payload_end() - TAVRINE_LINK_BASE; }

std::vector<uint8_t> LoaderImage::read_raw_image() const {
  std::vector<uint8_t> bytes = read_file(raw_image());
  // On a mismatch, offsets taken from the symbols would cut the wrong bytes.
  if (bytes.size() != image_size())
    throw FileError(raw_image(), "is " + std::to_string(bytes.size()) + " bytes long, but " +
                                     std::string(debug_elf_name) + " puts the image end " +
                                     std::to_string(image_size()) + " bytes above the link base");
  return bytes;
}

std::vector<uint8_t> LoaderImage::read_payload_stream() const {
  const std::vector<uint8_t> bytes = read_raw_image();
  // Stays in range because the image ends exactly at payload_end: a payload from 0x400 to 0x1400
  // above the link base is its last 0x1000 bytes.
  const auto begin = bytes.begin() + (payload_start() - TAVRINE_LINK_BASE);
  return {begin, begin + payload_size()};
}

uint32_t LoaderImage::load_address() const { return Elf32File::read(delivered_elf()).header().e_entry; }

LoaderImage read_loader_image(const std::filesystem::path& dir) {
  LoaderImage image{dir, SymbolTable::read(dir / debug_elf_name)};
  // The addresses are unsigned, so a payload_start below the link base would wrap to a huge
  // offset.
  const bool ordered = TAVRINE_LINK_BASE <= image.payload_start() && image.payload_start() <= image.payload_end() &&
                       image.payload_end() <= image.extent_end() && image.variable_area() == image.extent_end() &&
                       image.extent_end() < image.variable_area_end() &&
                       image.variable_area_end() < image.stack_top();
  if (!ordered)
    throw FileError(image.debug_elf(),
                    "its layout symbols (payload_start, payload_end, extent_end, variable_area, variable_area_end, "
                    "stack_top) are not in the order the loader's linker script gives them");
  return image;
}

}  // namespace tavrine::host

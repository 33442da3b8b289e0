// The kinds of damage that the campaign does to a real .lzma stream, and the damage itself: each
// kind takes the whole stream (13-byte header included) and returns the damaged bytes with a
// short description of what was done, drawn from the case's own random sequence.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "campaign/case_random.h"

namespace tavrine::reliability {

enum class DamageKind {
  none,                  // the real stream as it is: the campaign's control
  header_bit_flip,       // one bit of the 13 header bytes
  start_bit_flip,        // one bit of the first LZMA data bytes: the range coder's start and
                         // the first symbols
  middle_bit_flip,       // one bit between the first and the last data bytes
  tail_bit_flip,         // one bit of the last data bytes
  several_bit_flips,     // 2 to 16 bits anywhere in the data
  truncation,            // the stream cut at a random length, header lengths included
  insertion,             // 1 to 16 random bytes inserted into the data
  deletion,              // 1 to 16 data bytes taken out
  random_data,           // the header kept, random bytes instead of the data
  size_raised,           // the header's uncompressed size made larger
  size_lowered,          // the header's uncompressed size made smaller
  properties_replaced,   // the properties byte replaced by any value 0 to 255
};

// The kinds that the campaign's cases take in turn.
inline constexpr std::array all_damage_kinds = {
    DamageKind::header_bit_flip, DamageKind::start_bit_flip,     DamageKind::middle_bit_flip,
    DamageKind::tail_bit_flip,   DamageKind::several_bit_flips,  DamageKind::truncation,
    DamageKind::insertion,       DamageKind::deletion,           DamageKind::random_data,
    DamageKind::size_raised,     DamageKind::size_lowered,       DamageKind::properties_replaced,
};

// "header bit flip", ... as the figures show it.
const char* damage_name(DamageKind kind);

struct DamagedStream {
  std::vector<uint8_t> bytes;
  std::string what;  // e.g. "bit 3 of byte 0x1A2 flipped"
};

// The stream must hold its header, a non-zero uncompressed size and at least min_data_bytes bytes
// of LZMA data.
inline constexpr size_t min_data_bytes = 64;
DamagedStream damage(DamageKind kind, std::span<const uint8_t> stream, CaseRandom& random);

}  // namespace tavrine::reliability

#include "campaign/damage.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "host/hex.h"
#include "host/lzma_stream_format.h"
#include "platform/memory_map.h"

namespace tavrine::reliability {
namespace {

using Bytes = std::vector<uint8_t>;
using host::hex;

constexpr size_t header_size = host::lzma_header_size;
constexpr size_t start_region = 32;        // the range coder's 5 start bytes and the first symbols
constexpr size_t tail_region = 16;         // the last symbols and the range coder's flush
constexpr uint64_t max_inserted_or_deleted = 16;
constexpr uint64_t max_several_flips = 16;
constexpr uint64_t max_random_growth = 4096;  // random data at most this much longer than the real
constexpr unsigned properties_limit = host::lzma_properties_limit;

uint64_t read_size(const Bytes& stream) { return host::parse_stream_header(stream).uncompressed_size; }

void write_size(Bytes& stream, uint64_t size) {
  host::StreamHeader header = host::parse_stream_header(stream);
  header.uncompressed_size = size;
  const auto bytes = host::encode_stream_header(header);
  std::copy(bytes.begin(), bytes.end(), stream.begin());
}

std::string flip_bit(Bytes& stream, size_t first, size_t end, CaseRandom& random) {
  const size_t offset = first + random.below(end - first);
  const unsigned bit = static_cast<unsigned>(random.below(8));
  stream[offset] ^= static_cast<uint8_t>(1u << bit);
  return "bit " + std::to_string(bit) + " of byte " + hex(offset);
}

Bytes random_bytes(size_t count, CaseRandom& random) {
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = random.byte();
  return bytes;
}

// An offset for an insertion or deletion: now and then within the header, which shifts every
// field behind it, mostly within the data.
size_t splice_offset(size_t first_data, size_t last, CaseRandom& random) {
  if (random.chance(1, 8)) return random.below(header_size);
  return random.between(first_data, last);
}

DamagedStream raise_size(Bytes stream, CaseRandom& random) {
  const uint64_t size = read_size(stream);
  const uint64_t low = size & 0xFFFFFFFFu;
  uint64_t raised = size;
  std::string how;
  switch (random.below(8)) {
    case 0: raised = size + 1; how = "by 1"; break;
    case 1: raised = size + random.between(2, 0x10000); how = "a little"; break;
    case 2: raised = std::max<uint64_t>(size + 1, random.between(low, 0xFFFFFFFFu)); how = "to any 32-bit size"; break;
    case 3: raised = TAVRINE_KERNEL_AREA_SIZE; how = "to the kernel area's size"; break;
    case 4: raised = uint64_t{TAVRINE_KERNEL_AREA_SIZE} + 1; how = "one past the kernel area"; break;
    case 5: raised = 0xFFFFFFFFu; how = "to 0xFFFFFFFF"; break;
    case 6: raised = size + (random.between(1, 0xFFFFFFFFu) << 32); how = "in its high half only"; break;
    default: raised = ~uint64_t{0}; how = "to the unknown size"; break;
  }
  write_size(stream, raised);
  return {std::move(stream), "size raised " + how + ": " + hex(size) + " -> " + hex(raised)};
}

DamagedStream lower_size(Bytes stream, CaseRandom& random) {
  const uint64_t size = read_size(stream);
  uint64_t lowered = 0;
  std::string how;
  switch (random.below(4)) {
    case 0: lowered = size - 1; how = "by 1"; break;
    case 1: lowered = size / 2; how = "to half"; break;
    case 2: lowered = 0; how = "to 0"; break;
    default: lowered = random.below(size); how = "to any smaller size"; break;
  }
  write_size(stream, lowered);
  return {std::move(stream), "size lowered " + how + ": " + hex(size) + " -> " + hex(lowered)};
}

}  // namespace

const char* damage_name(DamageKind kind) {
  switch (kind) {
    case DamageKind::none: return "none (the real stream)";
    case DamageKind::header_bit_flip: return "bit flip in the header";
    case DamageKind::start_bit_flip: return "bit flip in the first data bytes";
    case DamageKind::middle_bit_flip: return "bit flip in the middle";
    case DamageKind::tail_bit_flip: return "bit flip in the last bytes";
    case DamageKind::several_bit_flips: return "2 to 16 bit flips";
    case DamageKind::truncation: return "truncation";
    case DamageKind::insertion: return "inserted bytes";
    case DamageKind::deletion: return "deleted bytes";
    case DamageKind::random_data: return "random bytes behind a valid header";
    case DamageKind::size_raised: return "header size raised";
    case DamageKind::size_lowered: return "header size lowered";
    case DamageKind::properties_replaced: return "properties byte replaced";
  }
  return "?";
}

DamagedStream damage(DamageKind kind, std::span<const uint8_t> original, CaseRandom& random) {
  if (original.size() < header_size + min_data_bytes) {
    throw std::invalid_argument("damage: a stream of " + std::to_string(original.size()) +
                                " bytes is too short to damage region by region");
  }
  Bytes stream(original.begin(), original.end());
  const size_t size = stream.size();
  const size_t start_end = header_size + start_region;
  const size_t tail_begin = size - tail_region;

  switch (kind) {
    case DamageKind::none:
      return {std::move(stream), "undamaged"};
    case DamageKind::header_bit_flip: {
      std::string what = flip_bit(stream, 0, header_size, random);
      return {std::move(stream), what};
    }
    case DamageKind::start_bit_flip: {
      std::string what = flip_bit(stream, header_size, start_end, random);
      return {std::move(stream), what};
    }
    case DamageKind::middle_bit_flip: {
      std::string what = flip_bit(stream, start_end, tail_begin, random);
      return {std::move(stream), what};
    }
    case DamageKind::tail_bit_flip: {
      std::string what = flip_bit(stream, tail_begin, size, random);
      return {std::move(stream), what};
    }
    case DamageKind::several_bit_flips: {
      // Distinct bits, so that no flip undoes another.
      const uint64_t flips = random.between(2, max_several_flips);
      std::set<uint64_t> bits;
      while (bits.size() < flips) bits.insert(random.between(header_size * 8, size * 8 - 1));
      std::string what = std::to_string(flips) + " flips:";
      for (uint64_t bit : bits) {
        stream[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        what += " bit " + std::to_string(bit % 8) + " of byte " + hex(bit / 8);
      }
      return {std::move(stream), what};
    }
    case DamageKind::truncation: {
      // A quarter of the cuts fall within the header or the range coder's start bytes.
      const size_t length = random.chance(1, 4) ? random.below(header_size + 6) : random.between(header_size + 6, size - 1);
      stream.resize(length);
      return {std::move(stream), "cut to " + std::to_string(length) + " of " + std::to_string(size) + " bytes"};
    }
    case DamageKind::insertion: {
      const size_t count = random.between(1, max_inserted_or_deleted);
      const size_t at = splice_offset(header_size, size, random);
      const Bytes inserted = random_bytes(count, random);
      stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
      return {std::move(stream), std::to_string(count) + " bytes inserted at " + hex(at)};
    }
    case DamageKind::deletion: {
      const size_t count = random.between(1, max_inserted_or_deleted);
      const size_t at = splice_offset(header_size, size - count, random);
      stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(at),
                   stream.begin() + static_cast<std::ptrdiff_t>(at + count));
      return {std::move(stream), std::to_string(count) + " bytes deleted at " + hex(at)};
    }
    case DamageKind::random_data: {
      const size_t real = size - header_size;
      // Half keep the real length, so that the image needs no new link.
      const size_t length = random.chance(1, 2) ? real : random.below(real + std::min(real, size_t{max_random_growth}) + 1);
      stream.resize(header_size);
      const Bytes data = random_bytes(length, random);
      stream.insert(stream.end(), data.begin(), data.end());
      return {std::move(stream), std::to_string(length) + " random bytes instead of " + std::to_string(real)};
    }
    case DamageKind::size_raised:
      return raise_size(std::move(stream), random);
    case DamageKind::size_lowered:
      return lower_size(std::move(stream), random);
    case DamageKind::properties_replaced: {
      const uint8_t old_value = stream[0];
      // Half of them out of range, half any accepted value (other lc, lp, pb for the same data).
      stream[0] = static_cast<uint8_t>(random.chance(1, 2) ? random.between(properties_limit, 255)
                                                          : random.below(properties_limit));
      std::string what = "properties " + hex(old_value) + " -> " + hex(stream[0]);
      return {std::move(stream), what};
    }
  }
  throw std::invalid_argument("damage: unknown kind");
}

}  // namespace tavrine::reliability

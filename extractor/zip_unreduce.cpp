/*
 * Undoes two layers in one pass. In the inner one, a byte may be packed as a short index into the
 * follower set of the byte before it. The bytes that come out drive a four-state machine, which
 * emits them as they are or as copies of earlier output. Everything emitted goes through put,
 * which keeps the window, the count and the CRC in step. The CRC is only handed back, not compared
 * here.
 */
#include <array>
#include <string>
#include <vector>

#include "archive_file.h"
#include "zip_decoders.h"

namespace extractor {

namespace {

// Bits from the lowest bit of each byte up; past the end, overrun is set.
class BitReader {
 public:
  explicit BitReader(std::string_view data) : data_(data) {}
  unsigned Get(int bits) {
    unsigned value = 0;
    for (int i = 0; i < bits; ++i, ++position_) {
      if (position_ / 8 >= data_.size()) {
        overrun_ = true;
        // Missing bits read as zero, so a caller finishes its value and checks overrun()
        // afterwards.
        continue;
      }
      value |= ((static_cast<unsigned char>(data_[position_ / 8]) >> (position_ % 8)) & 1u) << i;
    }
    return value;
  }
  bool overrun() const { return overrun_; }

 private:
  std::string_view data_;
  size_t position_ = 0;
  bool overrun_ = false;
};

// Bits that index a follower set of n bytes.
int IndexBits(unsigned n) {
  // Starts at 1, so a set of one byte still takes a bit; 5 bytes take 3.
  int bits = 1;
  while ((1u << bits) < n) ++bits;
  return bits;
}

constexpr unsigned char kRepeatMarker = 0x90;  // DLE
constexpr size_t kWindow = 1 << 13;            // beyond the farthest distance, 4096

}  // namespace

DecodeResult Unreduce(const PackedMember& member, const DecodedWriter& write, uint32_t& crc) {
  crc = 0;
  std::string packed;
  if (!ReadAt(member.fd, packed, member.packed, member.offset)) return DecodeResult::kDamaged;
  const uint64_t size = member.size;
  const unsigned factor = member.method - 1;  // methods 2 to 5
  BitReader in(packed);
  // The follower sets, stored from byte value 255 down to 0.
  std::array<std::vector<unsigned char>, 256> followers;
  for (int x = 255; x >= 0; --x) {
    const unsigned n = in.Get(6);
    for (unsigned i = 0; i < n; ++i) followers[static_cast<size_t>(x)].push_back(static_cast<unsigned char>(in.Get(8)));
  }
  const unsigned length_mask = 0x7Fu >> (factor - 1);
  std::vector<unsigned char> window(kWindow, 0);  // before the start: zero bytes
  std::vector<unsigned char> chunk;
  uint64_t written = 0;
  bool write_failed = false;
  const auto put = [&](unsigned char c) {
    window[written % kWindow] = c;
    chunk.push_back(c);
    ++written;
    if (chunk.size() == 1 << 16) {
      crc = Crc32(crc, chunk);
      write_failed = write_failed || !write(chunk);
      chunk.clear();
    }
  };
  unsigned last = 0, state = 0, v = 0, length = 0;
  while (written < size && !write_failed) {
    unsigned c;
    const std::vector<unsigned char>& set = followers[last];
    // An empty set has no flag bit in the stream, so the size must be tested first.
    if (set.empty() || in.Get(1) == 1) {
      c = in.Get(8);
    } else {
      const unsigned index = in.Get(IndexBits(static_cast<unsigned>(set.size())));
      c = index < set.size() ? set[index] : 0;
    }
    if (in.overrun()) return DecodeResult::kDamaged;
    // Markers, lengths and distances count too, not just emitted bytes.
    last = c;
    switch (state) {
      case 0:
        if (c == kRepeatMarker) {
          state = 1;
        } else {
          put(static_cast<unsigned char>(c));
        }
        break;
      case 1:
        if (c == 0) {
          put(kRepeatMarker);
          state = 0;
        } else {
          v = c;
          length = v & length_mask;
          // A length with all bits set continues in the next byte: at factor 4, 15 then 10 gives
          // 25, so 28 bytes are copied.
          state = length == length_mask ? 2 : 3;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default: {
        // At factor 2, v 0xC5 and c 0x10 give 3 * 256 + 16 + 1 = 785.
        const uint64_t distance = ((v >> (8 - factor)) << 8) + c + 1;
        // Byte by byte, since a copy may overlap its own output: distance 1 repeats the last byte.
        for (unsigned i = 0; i < length + 3 && written < size; ++i) {
          put(distance <= written ? window[(written - distance) % kWindow] : 0);
        }
        state = 0;
        break;
      }
    }
  }
  if (!chunk.empty() && !write_failed) {
    crc = Crc32(crc, chunk);
    write_failed = !write(chunk);
  }
  return write_failed ? DecodeResult::kWriteFailed : DecodeResult::kOk;
}

}  // namespace extractor

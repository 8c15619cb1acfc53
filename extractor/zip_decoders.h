// The ZIP methods decoded here: stored and deflated (with zlib), and the reduce method
// of PKZIP 0.9x (methods 2 to 5), which the Info-ZIP unzip that Debian ships is built
// without. Each hands at most the member's size in bytes to write, in pieces (write
// returns false to stop), and gives the CRC-32 of what it handed on.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace extractor {

enum class DecodeResult { kOk, kDamaged, kWriteFailed };  // kDamaged: cut short or not decodable

using DecodedWriter = std::function<bool(std::span<const unsigned char>)>;

// A member's packed bytes: where they are in the archive, and what they decode to.
struct PackedMember {
  int fd = -1;
  uint64_t offset = 0;  // of the packed bytes
  uint64_t packed = 0;
  unsigned method = 0;  // as the headers give it
  uint64_t size = 0;    // the most they may decode to, and what they must
};

using Decoder = DecodeResult (*)(const PackedMember& member, const DecodedWriter& write, uint32_t& crc);

// Method 0.
DecodeResult Store(const PackedMember& member, const DecodedWriter& write, uint32_t& crc);
// Method 8: a raw deflate stream.
DecodeResult Inflate(const PackedMember& member, const DecodedWriter& write, uint32_t& crc);
// Methods 2 to 5: reduced with the factor 1 to 4.
DecodeResult Unreduce(const PackedMember& member, const DecodedWriter& write, uint32_t& crc);

// The CRC-32 of ZIP members (zlib's), continued from crc over data.
uint32_t Crc32(uint32_t crc, std::span<const unsigned char> data);

}  // namespace extractor

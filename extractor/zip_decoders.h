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

// A stored (method 0) or deflated (method 8) member: its packed bytes read from fd at
// offset on, decoded into size bytes.
DecodeResult Inflate(int fd, uint64_t offset, uint64_t packed, unsigned method, uint64_t size,
                     const DecodedWriter& write, uint32_t& crc);

// The CRC-32 of ZIP members (zlib's), continued from crc over data.
uint32_t Crc32(uint32_t crc, std::span<const unsigned char> data);

// A reduced member: packed decoded into size bytes; factor is 1 to 4 (method 2 to 5).
DecodeResult Unreduce(std::string_view packed, uint64_t size, unsigned factor, const DecodedWriter& write,
                      uint32_t& crc);

}  // namespace extractor

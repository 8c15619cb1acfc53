// The reduce method of PKZIP 0.9x (ZIP methods 2 to 5): the Info-ZIP unzip that Debian
// ships is built without it, so it is decoded here.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace extractor {

enum class UnreduceResult { kOk, kCutShort, kWriteFailed };

// Decodes packed into size bytes, handing them to write in pieces (write returns false
// to stop); factor is 1 to 4 (method 2 to 5). crc gets the CRC-32 of what was written.
UnreduceResult Unreduce(std::string_view packed, uint64_t size, unsigned factor,
                        const std::function<bool(std::span<const unsigned char>)>& write, uint32_t& crc);

// The CRC-32 of ZIP members, continued from crc over data.
uint32_t Crc32(uint32_t crc, std::span<const unsigned char> data);

}  // namespace extractor

// Little-endian fields of the on-disk formats (FAT, floppy image headers, archive
// headers): read from any byte sequence indexed by offset (a span of bytes, a string
// view, a vector). The caller has checked that the field lies inside.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

template <typename Bytes>
constexpr uint16_t Le16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

template <typename Bytes>
constexpr uint32_t Le32(const Bytes& b, size_t at) {
  return Le16(b, at) | static_cast<uint32_t>(Le16(b, at + 2)) << 16;
}

}  // namespace host

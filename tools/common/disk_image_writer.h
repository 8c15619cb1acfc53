// Disk image containers for the disk-set tool and the tests: a disk's sectors as a raw
// image (.hdm), behind an .fdi header, track by track as a .d88 or .imd image, with every
// sector's ID listed as an .nfd (revision 0 or 1) or .fdd image, or behind a .dim header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tools {

struct DiskGeometry {
  uint32_t cylinders;
  uint32_t heads;
  uint32_t sectors_per_track;
  uint32_t sector_size;
  uint64_t bytes() const { return uint64_t{cylinders} * heads * sectors_per_track * sector_size; }
};

constexpr DiskGeometry kPc98TwoHd{77, 2, 8, 1024};  // 1.25 MB
constexpr DiskGeometry kTwoHd144{80, 2, 18, 512};   // 1.44 MB

// sectors holds geometry.bytes() bytes, in order of cylinder, head and sector. bad lists
// sectors (their numbers in that order, from 0) that the image marks as read with a
// data error, their data kept: a status of B0h (a data CRC error) in .d88, record type
// 5 or 6 in .imd, that status with ST1 DE and ST2 DD in .nfd; .fdd, which has no such
// mark, leaves them out of its map (missing sectors).
std::vector<uint8_t> FdiImage(std::span<const uint8_t> sectors, const DiskGeometry& geometry);
std::vector<uint8_t> D88Image(std::span<const uint8_t> sectors, const DiskGeometry& geometry);
std::vector<uint8_t> D88Image(std::span<const uint8_t> sectors, const DiskGeometry& geometry,
                              std::span<const size_t> bad);
// Sectors of one byte repeated are stored as that byte, as ImageDisk does.
std::vector<uint8_t> ImdImage(std::span<const uint8_t> sectors, const DiskGeometry& geometry);
std::vector<uint8_t> ImdImage(std::span<const uint8_t> sectors, const DiskGeometry& geometry,
                              std::span<const size_t> bad);
std::vector<uint8_t> NfdR0Image(std::span<const uint8_t> sectors, const DiskGeometry& geometry);
std::vector<uint8_t> NfdR0Image(std::span<const uint8_t> sectors, const DiskGeometry& geometry,
                                std::span<const size_t> bad);
std::vector<uint8_t> NfdR1Image(std::span<const uint8_t> sectors, const DiskGeometry& geometry);
std::vector<uint8_t> NfdR1Image(std::span<const uint8_t> sectors, const DiskGeometry& geometry,
                                std::span<const size_t> bad);
// A sector of one byte alone is not stored, the fill byte given in its place.
std::vector<uint8_t> FddImage(std::span<const uint8_t> sectors, const DiskGeometry& geometry);
std::vector<uint8_t> FddImage(std::span<const uint8_t> sectors, const DiskGeometry& geometry,
                              std::span<const size_t> bad);
// geometry is the PC-98 2HD disk or the 1.44 MB one (the media types 00h and 09h).
std::vector<uint8_t> DimImage(std::span<const uint8_t> sectors, const DiskGeometry& geometry);

}  // namespace tools

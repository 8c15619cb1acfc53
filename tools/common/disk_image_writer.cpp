#include "common/disk_image_writer.h"

#include <algorithm>
#include <string_view>

#include "base/little_endian.h"

namespace tools {

namespace {

uint8_t SizeCode(uint32_t sector_size) {
  uint8_t n = 0;
  while ((128u << n) < sector_size) ++n;
  return n;
}

}  // namespace

std::vector<uint8_t> FdiImage(std::span<const uint8_t> sectors, const DiskGeometry& g) {
  constexpr uint32_t kHeader = 4096;
  std::vector<uint8_t> out(kHeader, 0);
  // The drive type: 90h for 1 MB (2HD) disks, 30h for 1.44 MB ones.
  host::Put32(out, 4, g.sector_size == 1024 ? 0x90 : 0x30);
  host::Put32(out, 8, kHeader);
  host::Put32(out, 12, static_cast<uint32_t>(g.bytes()));
  host::Put32(out, 16, g.sector_size);
  host::Put32(out, 20, g.sectors_per_track);
  host::Put32(out, 24, g.heads);
  host::Put32(out, 28, g.cylinders);
  out.insert(out.end(), sectors.begin(), sectors.end());
  return out;
}

std::vector<uint8_t> D88Image(std::span<const uint8_t> sectors, const DiskGeometry& g) {
  constexpr size_t kHeader = 0x2B0;
  constexpr size_t kSectorHeader = 16;
  const size_t tracks = size_t{g.cylinders} * g.heads;
  std::vector<uint8_t> out(kHeader, 0);
  out[0x1B] = 0x20;  // 2HD
  out.reserve(kHeader + tracks * g.sectors_per_track * (kSectorHeader + g.sector_size));
  for (size_t t = 0; t < tracks && t < 164; ++t) {
    host::Put32(out, 0x20 + 4 * t, static_cast<uint32_t>(out.size()));
    for (uint32_t s = 0; s < g.sectors_per_track; ++s) {
      const size_t at = out.size();
      out.resize(at + kSectorHeader, 0);
      out[at] = static_cast<uint8_t>(t / g.heads);
      out[at + 1] = static_cast<uint8_t>(t % g.heads);
      out[at + 2] = static_cast<uint8_t>(s + 1);
      out[at + 3] = SizeCode(g.sector_size);
      host::Put16(out, at + 4, g.sectors_per_track);
      host::Put16(out, at + 14, g.sector_size);
      const size_t from = (t * g.sectors_per_track + s) * g.sector_size;
      const size_t n = from < sectors.size() ? std::min<size_t>(g.sector_size, sectors.size() - from) : 0;
      if (n > 0)
        out.insert(out.end(), sectors.begin() + static_cast<ptrdiff_t>(from),
                   sectors.begin() + static_cast<ptrdiff_t>(from + n));
      out.resize(at + kSectorHeader + g.sector_size, 0);
    }
  }
  host::Put32(out, 0x1C, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> ImdImage(std::span<const uint8_t> sectors, const DiskGeometry& g) {
  const std::string_view header = "IMD 1.18: 01/04/1993 12:00:00\r\nbackup disk\x1A";
  std::vector<uint8_t> out(header.begin(), header.end());
  // 500 kbps MFM for the high-density disks (7.5 KB a track and more), 250 kbps MFM for
  // the others (4.5 KB at most).
  const uint8_t mode = g.sector_size * g.sectors_per_track > 6144 ? 3 : 5;
  const size_t tracks = size_t{g.cylinders} * g.heads;
  for (size_t t = 0; t < tracks; ++t) {
    out.insert(out.end(), {mode, static_cast<uint8_t>(t / g.heads), static_cast<uint8_t>(t % g.heads),
                           static_cast<uint8_t>(g.sectors_per_track), SizeCode(g.sector_size)});
    for (uint32_t s = 0; s < g.sectors_per_track; ++s) out.push_back(static_cast<uint8_t>(s + 1));
    for (uint32_t s = 0; s < g.sectors_per_track; ++s) {
      const size_t from = (t * g.sectors_per_track + s) * g.sector_size;
      std::vector<uint8_t> data(g.sector_size, 0);
      if (from < sectors.size())
        std::copy_n(sectors.begin() + static_cast<ptrdiff_t>(from),
                    std::min<size_t>(g.sector_size, sectors.size() - from), data.begin());
      if (std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == data[0]; })) {
        out.insert(out.end(), {2, data[0]});
      } else {
        out.push_back(1);
        out.insert(out.end(), data.begin(), data.end());
      }
    }
  }
  return out;
}

}  // namespace tools

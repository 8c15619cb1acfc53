/*
 * Turns a flat run of sector bytes and a geometry into a complete disk image, built in memory and
 * returned as a byte vector. Tracks are counted as cylinder * heads + head, and a sector's number,
 * track * sectors_per_track + s, gives both its place in the input and the value looked for in the
 * bad list. Offsets stored in an image are computed beforehand or read from the growing output, so
 * the order of the appends matters. Formats with a fixed track table drop the tracks beyond it.
 */
#include "common/disk_image_writer.h"

#include <algorithm>
#include <string_view>

#include "base/little_endian.h"

namespace tools {

namespace {

// Finds the smallest n with 128 << n at least sector_size: 512 gives 2 and 1024 gives 3.
uint8_t SizeCode(uint32_t sector_size) {
  uint8_t n = 0;
  while ((128u << n) < sector_size) ++n;
  return n;
}

// The sector at cylinder, head and sector index s of sectors (zeros past its end).
std::span<const uint8_t> SectorAt(std::span<const uint8_t> sectors, const DiskGeometry& g, size_t track, size_t s) {
  const size_t from = (track * g.sectors_per_track + s) * g.sector_size;
  if (from >= sectors.size()) return {};
  // The last sector may come out short here; AppendSector fills the rest. The span points into the
  // caller's bytes.
  return sectors.subspan(from, std::min<size_t>(g.sector_size, sectors.size() - from));
}

constexpr uint8_t kBiosDataCrcError = 0xB0;

// Scans the whole list for the sector's number, so its order and duplicates do not matter. With 8
// sectors a track, track 3 and s 2 look for 26.
bool IsBad(std::span<const size_t> bad, size_t track, size_t s, const DiskGeometry& g) {
  return std::ranges::find(bad, track * g.sectors_per_track + s) != bad.end();
}

void AppendSector(std::vector<uint8_t>& out, std::span<const uint8_t> sector, uint32_t size) {
  out.insert(out.end(), sector.begin(), sector.end());
  // out.size() already counts the bytes just inserted, so taking sector.size() off makes the total
  // growth exactly size bytes. An empty sector becomes all zeros; a sector must not be longer than
  // size.
  out.resize(out.size() + size - sector.size(), 0);
}

// The ID fields an .nfd sector entry shares in both revisions: C, H, R, N, MFM, and a
// bad sector's read result (the BIOS status, ST0 with its abnormal end and head, ST1 DE,
// ST2 DD); the drive address the disk's kind is read with is at pda.
void PutNfdId(std::vector<uint8_t>& out, size_t at, size_t pda, const DiskGeometry& g, size_t track, size_t s,
              bool bad) {
  out[at] = static_cast<uint8_t>(track / g.heads);
  out[at + 1] = static_cast<uint8_t>(track % g.heads);
  out[at + 2] = static_cast<uint8_t>(s + 1);
  out[at + 3] = SizeCode(g.sector_size);
  out[at + 4] = 1;
  out[at + pda] = g.sector_size == 1024 ? 0x90 : 0x30;
  // A good sector leaves its status bytes as they are, so out has to arrive zeroed.
  if (!bad) return;
  out[at + 6] = kBiosDataCrcError;
  out[at + 7] = static_cast<uint8_t>(0x40 | (track % g.heads) << 2);
  out[at + 8] = 0x20;
  out[at + 9] = 0x20;
}

void PutNfdHead(std::vector<uint8_t>& out, const char* id, const DiskGeometry& g) {
  std::copy(id, id + 14, out.begin());
  out[0x115] = static_cast<uint8_t>(g.heads);
}

}  // namespace

// The input follows the header unchanged and unpadded, while the size at offset 12 comes from the
// geometry, so sectors has to hold g.bytes() bytes: 1261568 for 77 * 2 * 8 * 1024.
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
  return D88Image(sectors, g, {});
}

std::vector<uint8_t> D88Image(std::span<const uint8_t> sectors, const DiskGeometry& g, std::span<const size_t> bad) {
  // The track table at 0x20 has 164 entries of 4 bytes and ends at 0x2B0, where the first track
  // begins. One more entry would overwrite that track, hence the limit in the loop below.
  constexpr size_t kHeader = 0x2B0;
  constexpr size_t kSectorHeader = 16;
  const size_t tracks = size_t{g.cylinders} * g.heads;
  std::vector<uint8_t> out(kHeader, 0);
  out[0x1B] = 0x20;  // 2HD
  out.reserve(kHeader + tracks * g.sectors_per_track * (kSectorHeader + g.sector_size));
  for (size_t t = 0; t < tracks && t < 164; ++t) {
    // Read before the track's sectors are appended. With 8 sectors of 1024 bytes a track takes 8 *
    // 1040 = 8320 bytes, so track 0 starts at 688 and track 1 at 9008.
    host::Put32(out, 0x20 + 4 * t, static_cast<uint32_t>(out.size()));
    for (uint32_t s = 0; s < g.sectors_per_track; ++s) {
      const size_t at = out.size();
      out.resize(at + kSectorHeader, 0);
      out[at] = static_cast<uint8_t>(t / g.heads);
      out[at + 1] = static_cast<uint8_t>(t % g.heads);
      out[at + 2] = static_cast<uint8_t>(s + 1);
      out[at + 3] = SizeCode(g.sector_size);
      host::Put16(out, at + 4, g.sectors_per_track);
      if (IsBad(bad, t, s, g)) out[at + 8] = kBiosDataCrcError;
      host::Put16(out, at + 14, g.sector_size);
      const size_t from = (t * g.sectors_per_track + s) * g.sector_size;
      const size_t n = from < sectors.size() ? std::min<size_t>(g.sector_size, sectors.size() - from) : 0;
      if (n > 0)
        out.insert(out.end(), sectors.begin() + static_cast<ptrdiff_t>(from),
                   sectors.begin() + static_cast<ptrdiff_t>(from + n));
      // Sized from at, so a sector the input holds in part or not at all still takes its full
      // length, the rest zeros.
      out.resize(at + kSectorHeader + g.sector_size, 0);
    }
  }
  host::Put32(out, 0x1C, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> ImdImage(std::span<const uint8_t> sectors, const DiskGeometry& g) {
  return ImdImage(sectors, g, {});
}

std::vector<uint8_t> ImdImage(std::span<const uint8_t> sectors, const DiskGeometry& g, std::span<const size_t> bad) {
  const std::string_view header = "IMD 1.18: 01/04/1993 12:00:00\r\nbackup disk\x1A";
  std::vector<uint8_t> out(header.begin(), header.end());
  // 500 kbps MFM for the high-density disks (7.5 KB a track and more), 250 kbps MFM for
  // the others (4.5 KB at most).
  const uint8_t mode = g.sector_size * g.sectors_per_track > 6144 ? 3 : 5;
  const size_t tracks = size_t{g.cylinders} * g.heads;
  // No track table is written, so each track describes itself and the number of tracks needs no
  // table limit.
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
      // Record types 1 (the data) and 2 (a fill byte); 4 more for a data error.
      const uint8_t error = IsBad(bad, t, s, g) ? 4 : 0;
      // A 1024-byte sector of E5h shrinks to two bytes, type 2 (6 when bad) and E5h. Reading
      // data[0] needs a sector size above 0.
      if (std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == data[0]; })) {
        out.insert(out.end(), {static_cast<uint8_t>(2 + error), data[0]});
      } else {
        out.push_back(static_cast<uint8_t>(1 + error));
        out.insert(out.end(), data.begin(), data.end());
      }
    }
  }
  return out;
}

std::vector<uint8_t> NfdR0Image(std::span<const uint8_t> sectors, const DiskGeometry& g) {
  return NfdR0Image(sectors, g, {});
}

std::vector<uint8_t> NfdR0Image(std::span<const uint8_t> sectors, const DiskGeometry& g, std::span<const size_t> bad) {
  constexpr size_t kHeader = 0x120 + 163 * 26 * 16 + 0x10;
  const size_t tracks = std::min<size_t>(size_t{g.cylinders} * g.heads, 163);
  std::vector<uint8_t> out(kHeader, 0);
  PutNfdHead(out, "T98FDDIMAGE.R0", g);
  host::Put32(out, 0x110, kHeader);
  for (size_t t = 0; t < 163; ++t) {
    for (size_t s = 0; s < 26; ++s) {
      // The map has 26 places a track whatever the geometry, so track 1 starts at 0x120 + 26 * 16
      // = 0x2C0.
      const size_t at = 0x120 + (t * 26 + s) * 16;
      if (t >= tracks || s >= g.sectors_per_track) {
        out[at] = 0xFF;
        continue;
      }
      PutNfdId(out, at, 10, g, t, s, IsBad(bad, t, s, g));
    }
  }
  // The map stores no data offsets, so the sectors must follow in the same order as their entries.
  for (size_t t = 0; t < tracks; ++t)
    for (size_t s = 0; s < g.sectors_per_track; ++s) AppendSector(out, SectorAt(sectors, g, t, s), g.sector_size);
  return out;
}

std::vector<uint8_t> NfdR1Image(std::span<const uint8_t> sectors, const DiskGeometry& g) {
  return NfdR1Image(sectors, g, {});
}

std::vector<uint8_t> NfdR1Image(std::span<const uint8_t> sectors, const DiskGeometry& g, std::span<const size_t> bad) {
  constexpr size_t kTracksAt = 0x3C0;
  const size_t tracks = std::min<size_t>(size_t{g.cylinders} * g.heads, 164);
  // Unlike revision 0, the header grows with the disk: 154 tracks of 8 sectors give 0x3C0 + 154 *
  // 16 * 9 = 23136 bytes.
  const size_t header = kTracksAt + tracks * 16 * (1 + g.sectors_per_track);
  std::vector<uint8_t> out(header, 0);
  PutNfdHead(out, "T98FDDIMAGE.R1", g);
  host::Put32(out, 0x110, static_cast<uint32_t>(header));
  for (size_t t = 0; t < tracks; ++t) {
    const size_t track = kTracksAt + t * 16 * (1 + g.sectors_per_track);
    // Points at the track's record in the header, not at its data; entries past the last track
    // stay 0.
    host::Put32(out, 0x120 + 4 * t, static_cast<uint32_t>(track));
    host::Put16(out, track, g.sectors_per_track);
    for (size_t s = 0; s < g.sectors_per_track; ++s)
      PutNfdId(out, track + 16 * (1 + s), 11, g, t, s, IsBad(bad, t, s, g));
  }
  for (size_t t = 0; t < tracks; ++t)
    for (size_t s = 0; s < g.sectors_per_track; ++s) AppendSector(out, SectorAt(sectors, g, t, s), g.sector_size);
  return out;
}

std::vector<uint8_t> FddImage(std::span<const uint8_t> sectors, const DiskGeometry& g) {
  return FddImage(sectors, g, {});
}

std::vector<uint8_t> FddImage(std::span<const uint8_t> sectors, const DiskGeometry& g, std::span<const size_t> bad) {
  constexpr size_t kMap = 0xDC;
  constexpr size_t kHeader = 0xC3FC;
  const size_t tracks = std::min<size_t>(size_t{g.cylinders} * g.heads, 160);
  std::vector<uint8_t> out(kHeader, 0);
  std::copy_n("VFD1.00", 7, out.begin());
  host::Put16(out, 0x8A, 0xFFFF);  // no special read
  // Marks every place as missing first; only the sectors written below replace the mark, so a bad
  // one keeps it.
  for (size_t e = 0; e < 160 * 26; ++e) out[kMap + 12 * e] = 0xFF;
  for (size_t t = 0; t < tracks; ++t) {
    for (size_t s = 0; s < g.sectors_per_track && s < 26; ++s) {
      if (IsBad(bad, t, s, g)) continue;
      const size_t at = kMap + 12 * (t * 26 + s);
      const std::span<const uint8_t> sector = SectorAt(sectors, g, t, s);
      out[at] = static_cast<uint8_t>(t / g.heads);
      out[at + 1] = static_cast<uint8_t>(t % g.heads);
      out[at + 2] = static_cast<uint8_t>(s + 1);
      out[at + 3] = SizeCode(g.sector_size);
      out[at + 6] = 1;                              // MFM
      out[at + 7] = g.sector_size == 1024 ? 1 : 0;  // 2HD
      const uint8_t first = sector.empty() ? 0 : sector[0];
      // A sector of FFh bytes is stored in full, since FFh in the fill field is what says that
      // data is stored. A sector cut short is not uniform either, as zeros are added to it.
      const bool uniform = first != 0xFF && sector.size() == g.sector_size &&
                           std::all_of(sector.begin(), sector.end(), [&](uint8_t b) { return b == first; });
      if (uniform) {
        out[at + 4] = first;
        host::Put32(out, at + 8, 0xFFFFFFFF);
        continue;
      }
      out[at + 4] = 0xFF;
      // Read before the append, so it is where this sector starts. Fill sectors take no room, and
      // the first stored sector lies at 0xC3FC.
      host::Put32(out, at + 8, static_cast<uint32_t>(out.size()));
      AppendSector(out, sector, g.sector_size);
    }
  }
  return out;
}

std::vector<uint8_t> DimImage(std::span<const uint8_t> sectors, const DiskGeometry& g) {
  constexpr size_t kHeader = 0x100;
  const size_t tracks = std::min<size_t>(size_t{g.cylinders} * g.heads, 170);
  std::vector<uint8_t> out(kHeader, 0);
  out[0] = g.sector_size == 1024 ? 0x00 : 0x09;
  // One flag for each track from byte 1; the limit of 170 ends them at 0xAA, just before the text
  // at 0xAB.
  std::fill_n(out.begin() + 1, tracks, 1);
  std::copy_n("DIFC HEADER  ", 13, out.begin() + 0xAB);
  for (size_t t = 0; t < tracks; ++t)
    for (size_t s = 0; s < g.sectors_per_track; ++s) AppendSector(out, SectorAt(sectors, g, t, s), g.sector_size);
  return out;
}

}  // namespace tools

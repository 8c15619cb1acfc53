/*
 * Turns a container's list of sectors into one flat disk in logical order. AssembleSectors first
 * derives a geometry from the whole list, then gives each sector that fits it a byte offset, sorts
 * by offset and appends the data. Holes and bad sectors keep their room in the output and are
 * noted as unreadable ranges, so later offsets stay right. The two status tests are separate, for
 * decoders to set a sector's bad flag beforehand.
 */
#include "floppy/internal/sector_list.h"

#include <algorithm>
#include <map>

namespace host {

namespace {

constexpr uint8_t kBiosNormal = 0x00;
constexpr uint8_t kBiosDeletedData = 0x10;
// An .nfd sector ID: the BIOS result, then ST0 to ST2.
constexpr size_t kNfdStatus = 6;
constexpr size_t kNfdSt1 = 8;
constexpr size_t kNfdSt2 = 9;
constexpr uint8_t kSt1Failed = 0x20 | 0x04 | 0x01;  // DE, ND, MA
constexpr uint8_t kSt2Failed = 0x20 | 0x01;         // DD, MD
// No floppy is larger: a sector placed past this is none of the disk.
constexpr uint64_t kLogicalDiskMax = 8u << 20;

struct SectorGeometry {
  size_t size = 0;
  size_t heads = 1;
  size_t per_track = 0;
  uint8_t first = 0;  // the lowest sector number
};

SectorGeometry GeometryOf(std::span<const ListedSector> sectors) {
  SectorGeometry g;
  std::map<size_t, size_t> sizes;
  size_t most = 0;
  for (const ListedSector& s : sectors) {
    // Only a higher count replaces the leader, so on a tie the size that reached that count first
    // stays: 512, 1024, 1024, 512 gives 1024.
    if (const size_t n = ++sizes[s.size]; n > most) most = n, g.size = s.size;
  }
  uint8_t last = 0;
  g.first = 0xFF;
  for (const ListedSector& s : sectors) {
    if (s.size != g.size) continue;
    if (s.h == 1) g.heads = 2;
    g.first = std::min(g.first, s.r);
    last = std::max(last, s.r);
  }
  g.per_track = size_t{last} - g.first + 1;
  return g;
}

// Where s lies on the logical disk of geometry g; false when it lies on none.
bool LogicalOffset(const SectorGeometry& g, const ListedSector& s, uint64_t& at) {
  if (s.size != g.size || s.h >= g.heads) return false;
  // With 2 heads, 8 sectors per track from R 1 and 1024 bytes each, C 1, H 0, R 3 gives (2 x 8 +
  // 2) x 1024 = 18432. R is never below first here, as first was taken over the sectors of this
  // size.
  at = ((uint64_t{s.c} * g.heads + s.h) * g.per_track + (s.r - g.first)) * g.size;
  return at + g.size <= kLogicalDiskMax;
}

// Joins only with the last range, so calls must come in ascending offset.
void MarkUnreadable(FloppyImage& out, uint64_t offset, uint64_t length) {
  if (!out.unreadable.empty() && out.unreadable.back().offset + out.unreadable.back().length == offset) {
    out.unreadable.back().length += length;
    return;
  }
  out.unreadable.push_back({offset, length});
}

}  // namespace

bool BiosReadFailed(uint8_t status) { return status != kBiosNormal && status != kBiosDeletedData; }

// id must hold at least 10 bytes.
bool NfdReadFailed(std::span<const uint8_t> id) {
  return BiosReadFailed(id[kNfdStatus]) || (id[kNfdSt1] & kSt1Failed) != 0 || (id[kNfdSt2] & kSt2Failed) != 0;
}

void AssembleSectors(std::span<const uint8_t> file, std::span<const ListedSector> sectors, FloppyImage& out) {
  out.sectors.clear();
  out.unreadable.clear();
  if (sectors.empty()) return;
  const SectorGeometry g = GeometryOf(sectors);
  struct Placed {
    uint64_t at;
    const ListedSector* sector;
  };
  std::vector<Placed> placed;
  placed.reserve(sectors.size());
  for (const ListedSector& s : sectors) {
    uint64_t at = 0;
    if (LogicalOffset(g, s, at)) placed.push_back({at, &s});
  }
  // Stable, so that of two listings with one offset the earlier in the list comes first and is
  // kept.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.at < b.at; });
  for (const Placed& p : placed) {
    const ListedSector& s = *p.sector;
    if (p.at < out.sectors.size()) continue;  // listed twice: the first listing stands
    // Tested before the hole is filled, so a disk cut short gets no trailing zeros. The
    // subtraction cannot wrap, as s.at is checked first.
    if (s.fill < 0 && (s.at > file.size() || file.size() - s.at < s.size)) break;
    if (p.at > out.sectors.size()) {
      MarkUnreadable(out, out.sectors.size(), p.at - out.sectors.size());
      out.sectors.resize(static_cast<size_t>(p.at), 0);
    }
    if (s.bad) MarkUnreadable(out, p.at, s.size);
    if (s.fill >= 0) {
      out.sectors.insert(out.sectors.end(), s.size, static_cast<uint8_t>(s.fill));
    } else {
      out.sectors.insert(out.sectors.end(), file.begin() + static_cast<ptrdiff_t>(s.at),
                         file.begin() + static_cast<ptrdiff_t>(s.at + s.size));
    }
  }
}

}  // namespace host

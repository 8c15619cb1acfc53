#include "floppy/internal/nfd_r1_image.h"

#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "floppy/internal/sector_list.h"

namespace host {

namespace {

// The header: the 16-byte ID, a comment, the header size, write protection, the number
// of heads, then 164 offsets of the tracks' entries (0: no track) and a reserved
// offset. A track's entries: its number of sector IDs and of special-read IDs, then
// the sector IDs (C, H, R, N, and as in revision 0 to the controller's ST2, then the
// retry count at 10) and the special-read IDs (the
// data size at 10, the retry count at 9), 16 bytes each. The data follows the header,
// in the same order: each sector's bytes once and once more per retry, then each
// special read's.
constexpr char kNfdR1Id[16] = "T98FDDIMAGE.R1";
constexpr size_t kHeadSize = 0x110;
constexpr size_t kHeads = 0x115;
constexpr size_t kTrackTable = 0x120;
constexpr size_t kTracks = 164;
constexpr size_t kHeaderMin = 0x3C0;
constexpr size_t kEntry = 16;
constexpr uint32_t kSizeMax = 8u << 20;

bool NfdR1Sectors(std::span<const uint8_t> file, std::vector<ListedSector>& sectors) {
  if (file.size() < kHeaderMin || std::memcmp(file.data(), kNfdR1Id, sizeof kNfdR1Id) != 0) return false;
  const size_t header = Le32(file, kHeadSize);
  const uint8_t heads = file[kHeads];
  if (header < kHeaderMin || header > file.size() || heads < 1 || heads > 2) return false;
  sectors.clear();
  size_t at = header;
  for (size_t t = 0; t < kTracks; ++t) {
    const size_t track = Le32(file, kTrackTable + 4 * t);
    if (track == 0) continue;
    if (track < kHeaderMin || track > header - kEntry) return false;
    const size_t ids = Le16(file, track);
    const size_t diags = Le16(file, track + 2);
    if ((ids + diags) * kEntry > header - kEntry - track) return false;
    for (size_t i = 0; i < ids; ++i) {
      const size_t id = track + kEntry + i * kEntry;
      if (file[id] == 0xFF) continue;
      if (file[id + 1] >= heads || file[id + 3] > 6) return false;
      const size_t size = size_t{128} << file[id + 3];
      sectors.push_back({file[id], file[id + 1], file[id + 2], at, size, -1, NfdReadFailed(file.subspan(id, kEntry))});
      at += size * (size_t{1} + file[id + 10]);
    }
    for (size_t i = 0; i < diags; ++i) {
      const size_t id = track + kEntry + (ids + i) * kEntry;
      const uint32_t size = Le32(file, id + 10);
      if (size > kSizeMax) return false;
      at += size_t{size} * (size_t{1} + file[id + 9]);
    }
  }
  return !sectors.empty() && at >= file.size() && header + sectors.front().size <= file.size();
}

}  // namespace

bool MayBeNfdR1(std::span<const uint8_t> head, uint64_t) {
  return head.size() >= sizeof kNfdR1Id && std::memcmp(head.data(), kNfdR1Id, sizeof kNfdR1Id) == 0;
}

bool IsNfdR1(std::span<const uint8_t> file) {
  std::vector<ListedSector> sectors;
  return NfdR1Sectors(file, sectors);
}

bool DecodeNfdR1(std::span<const uint8_t> file, FloppyImage& out) {
  std::vector<ListedSector> sectors;
  if (!NfdR1Sectors(file, sectors)) return false;
  AssembleSectors(file, sectors, out);
  return true;
}

}  // namespace host

#include "floppy/internal/nfd_r0_image.h"

#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "floppy/internal/sector_list.h"

namespace host {

namespace {

// The header: the 16-byte ID, a comment, the header size, write protection, the number
// of heads, then 163 x 26 sector IDs of 16 bytes (C, H, R, N, FM or MFM, the deleted-
// data mark, the disk BIOS's result of reading it and the controller's ST0 to ST2, the
// drive's address; C = FFh: no sector) and 16 reserved bytes. The data follows the
// header, sector after sector in the IDs' order.
constexpr char kNfdR0Id[16] = "T98FDDIMAGE.R0";
constexpr size_t kHeadSize = 0x110;
constexpr size_t kHeads = 0x115;
constexpr size_t kIds = 0x120;
constexpr size_t kTracks = 163;
constexpr size_t kIdsPerTrack = 26;
constexpr size_t kIdSize = 16;
constexpr size_t kHeaderMin = kIds + kTracks * kIdsPerTrack * kIdSize;

// The listed sectors, false when the header disagrees with itself or with the file.
bool NfdR0Sectors(std::span<const uint8_t> file, std::vector<ListedSector>& sectors) {
  if (file.size() < kHeaderMin || std::memcmp(file.data(), kNfdR0Id, sizeof kNfdR0Id) != 0) return false;
  const size_t header = Le32(file, kHeadSize);
  if (header < kHeaderMin || header > file.size() || file[kHeads] < 1 || file[kHeads] > 2) return false;
  sectors.clear();
  size_t at = header;
  for (size_t i = 0; i < kTracks * kIdsPerTrack; ++i) {
    const size_t id = kIds + i * kIdSize;
    if (file[id] == 0xFF) continue;
    if (file[id + 1] >= file[kHeads] || file[id + 3] > 6) return false;
    const size_t size = size_t{128} << file[id + 3];
    sectors.push_back({file[id], file[id + 1], file[id + 2], at, size, -1, NfdReadFailed(file.subspan(id, kIdSize))});
    at += size;
  }
  // Cut short or whole, never longer than its sectors, nor without the first of them.
  return !sectors.empty() && at >= file.size() && header + sectors.front().size <= file.size();
}

}  // namespace

bool MayBeNfdR0(std::span<const uint8_t> head, uint64_t) {
  return head.size() >= sizeof kNfdR0Id && std::memcmp(head.data(), kNfdR0Id, sizeof kNfdR0Id) == 0;
}

bool IsNfdR0(std::span<const uint8_t> file) {
  std::vector<ListedSector> sectors;
  return NfdR0Sectors(file, sectors);
}

bool DecodeNfdR0(std::span<const uint8_t> file, FloppyImage& out) {
  std::vector<ListedSector> sectors;
  if (!NfdR0Sectors(file, sectors)) return false;
  AssembleSectors(file, sectors, out);
  return true;
}

}  // namespace host

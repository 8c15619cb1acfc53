#include "floppy/internal/d88_image.h"

#include <algorithm>
#include <vector>

#include "base/little_endian.h"
#include "floppy/internal/sector_list.h"

namespace host {

namespace {

// .d88: a 0x2B0-byte header (name, write protection, media type, disk size, then up to
// 164 track offsets); each sector of a track starts with C, H, R, N, the track's sector
// count, density, deletion and status bytes, five reserved bytes and the data size. The
// status is the disk BIOS's result of reading the sector.
constexpr size_t kD88Header = 0x2B0;
constexpr size_t kD88Tracks = 164;
constexpr size_t kD88TableStart = 0x20;
constexpr size_t kSectorHeader = 16;
constexpr size_t kStatus = 8;
constexpr uint32_t kD88SizeMax = 8u << 20;

// The header's checks, and the number of entries of the track table.
bool D88Header(std::span<const uint8_t> file, size_t& tracks) {
  if (file.size() < kD88Header) return false;
  // A disk cut short keeps its header's size; tracks past the end are missing.
  const uint32_t disk_size = Le32(file, 0x1C);
  if (disk_size < file.size() || disk_size > kD88SizeMax) return false;
  const uint8_t media = file[0x1B];
  if (media != 0x00 && media != 0x10 && media != 0x20 && media != 0x30 && media != 0x40) return false;
  // The table ends where the first track begins, if that is before its 164 entries.
  tracks = kD88Tracks;
  for (size_t t = 0; t < kD88Tracks; ++t) {
    const uint32_t at = Le32(file, kD88TableStart + 4 * t);
    if (at == 0) continue;
    if (at < kD88TableStart + 4 * std::min(tracks, t + 1) || at > disk_size) return false;
    tracks = std::min(tracks, static_cast<size_t>((at - kD88TableStart) / 4));
  }
  return true;
}

// The disk in a .d88 file of one disk: each track's sectors by their IDs. A track the
// table gives no offset was not read; one past the end of a file cut short ends the
// disk, as does a sector cut short.
void DecodeD88Disk(std::span<const uint8_t> file, size_t tracks, FloppyImage& out) {
  std::vector<ListedSector> sectors;
  for (size_t t = 0; t < tracks; ++t) {
    size_t at = Le32(file, kD88TableStart + 4 * t);
    if (at == 0) continue;
    if (at > file.size()) break;
    bool whole = true;
    size_t count = 1;
    for (size_t s = 0; s < count; ++s) {
      if (file.size() - at < kSectorHeader) {
        whole = false;
        break;
      }
      if (s == 0) count = Le16(file, at + 4);
      const size_t size = Le16(file, at + 14);
      if (file.size() - at - kSectorHeader < size) {
        whole = false;
        break;
      }
      sectors.push_back(
          {file[at], file[at + 1], file[at + 2], at + kSectorHeader, size, -1, BiosReadFailed(file[at + kStatus])});
      at += kSectorHeader + size;
    }
    if (!whole) break;
  }
  AssembleSectors(file, sectors, out);
}

}  // namespace

std::vector<std::span<const uint8_t>> D88Disks(std::span<const uint8_t> file) {
  std::vector<std::span<const uint8_t>> disks;
  // Track offsets count from the start of their own disk: each disk is a .d88 file.
  for (size_t at = 0; at < file.size();) {
    const auto rest = file.subspan(at);
    if (rest.size() < kD88Header) return {};
    const auto disk = rest.first(std::min<size_t>(Le32(rest, 0x1C), rest.size()));
    size_t tracks;
    if (!D88Header(disk, tracks)) return {};
    disks.push_back(disk);
    at += disk.size();
  }
  return disks;
}

bool IsD88(std::span<const uint8_t> file) { return !D88Disks(file).empty(); }

bool MayBeD88(std::span<const uint8_t> head, uint64_t size) {
  if (size < kD88Header || head.size() < kD88Header) return false;
  const uint32_t disk_size = Le32(head, 0x1C);
  const uint8_t media = head[0x1B];
  return disk_size >= kD88Header && disk_size <= kD88SizeMax &&
         (media == 0x00 || media == 0x10 || media == 0x20 || media == 0x30 || media == 0x40);
}

bool DecodeD88(std::span<const uint8_t> file, FloppyImage& out) {
  const auto disks = D88Disks(file);
  size_t tracks;
  if (disks.empty() || !D88Header(disks[0], tracks)) return false;
  DecodeD88Disk(disks[0], tracks, out);
  return true;
}

}  // namespace host

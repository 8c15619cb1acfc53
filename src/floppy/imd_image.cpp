#include "floppy/internal/imd_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "floppy/internal/sector_list.h"

namespace host {

namespace {

// .imd: "IMD " and a version, a free comment, 1Ah; then per track its mode (0-5: data
// rate and FM/MFM), cylinder, head (bit 7: a cylinder map follows, bit 6: a head map),
// sector count and sector size code (128 << code), the sector numbers, the maps, then
// each sector's record: 0 no data, odd the data whole, even one byte filling it (1 and
// 2 plain, 3 and 4 with the deleted-data mark, 5 to 8 the same read with a data error).
constexpr size_t kHeaderMax = 64u << 10;  // the comment is text, never this long
constexpr uint8_t kModeMax = 5;
constexpr uint8_t kSizeCodeMax = 6;  // 8192 bytes
constexpr uint8_t kRecordMax = 8;
constexpr uint8_t kNoData = 0;
constexpr uint8_t kDataError = 5;  // and every record type after it
constexpr uint8_t kCylinderMap = 0x80;
constexpr uint8_t kHeadMap = 0x40;
// Fill records make a small file a large disk: no floppy holds more.
constexpr size_t kDiskMax = 8u << 20;

struct Sector {
  uint8_t cylinder, head, number;  // its ID
  std::span<const uint8_t> data;   // empty: none stored
  uint8_t fill;                    // when one byte fills it
  bool filled;
  bool bad;  // no data, or read with a data error
};

// Walks the file's tracks, giving each to track (its sector size and sectors) unless
// null; false when a record does not hold together. A file cut short ends the walk
// after the whole sectors of the track it cuts.
template <typename Track>
bool WalkImd(std::span<const uint8_t> file, Track track) {
  if (file.size() < 4 || std::memcmp(file.data(), "IMD ", 4) != 0) return false;
  const auto end =
      std::find(file.begin(), file.begin() + static_cast<ptrdiff_t>(std::min(file.size(), kHeaderMax)), uint8_t{0x1A});
  if (end == file.end() || static_cast<size_t>(end - file.begin()) >= kHeaderMax) return false;
  size_t at = static_cast<size_t>(end - file.begin()) + 1;
  std::vector<Sector> sectors;
  size_t disk = 0;
  while (at < file.size()) {
    if (file.size() - at < 5) return true;
    const uint8_t mode = file[at];
    const uint8_t cylinder = file[at + 1];
    const uint8_t head = file[at + 2];
    const uint8_t count = file[at + 3];
    const uint8_t code = file[at + 4];
    if (mode > kModeMax || (head & 0x3F) > 1 || code > kSizeCodeMax) return false;
    const size_t size = size_t{128} << code;
    disk += count * size;
    if (disk > kDiskMax) return false;
    at += 5;
    const size_t maps = count * (1 + ((head & kCylinderMap) ? 1 : 0) + ((head & kHeadMap) ? 1 : 0));
    if (file.size() - at < maps) return true;
    const auto numbers = file.subspan(at, count);
    // The IDs' cylinders and heads, where they differ from the track's.
    const auto cylinders = (head & kCylinderMap) ? file.subspan(at + count, count) : std::span<const uint8_t>();
    const auto heads = (head & kHeadMap) ? file.subspan(at + count * ((head & kCylinderMap) ? 2 : 1), count)
                                         : std::span<const uint8_t>();
    at += maps;
    sectors.clear();
    bool whole = true;
    for (size_t s = 0; s < count; ++s) {
      if (at >= file.size()) {
        whole = false;
        break;
      }
      const uint8_t type = file[at++];
      if (type > kRecordMax) return false;
      Sector sector{cylinders.empty() ? cylinder : cylinders[s],
                    heads.empty() ? static_cast<uint8_t>(head & 0x3F) : heads[s],
                    numbers[s],
                    {},
                    0,
                    false,
                    type == kNoData || type >= kDataError};
      if (type != 0 && type % 2 == 1) {
        if (file.size() - at < size) {
          whole = false;
          break;
        }
        sector.data = file.subspan(at, size);
        at += size;
      } else if (type != 0) {
        if (at >= file.size()) {
          whole = false;
          break;
        }
        sector.fill = file[at++];
        sector.filled = true;
      }
      sectors.push_back(sector);
    }
    track(size, sectors);
    if (!whole) return true;
  }
  return true;
}

}  // namespace

bool MayBeImd(std::span<const uint8_t> head, uint64_t) {
  return head.size() >= 4 && std::memcmp(head.data(), "IMD ", 4) == 0;
}

bool IsImd(std::span<const uint8_t> file) {
  return WalkImd(file, [](size_t, std::vector<Sector>&) {});
}

bool DecodeImd(std::span<const uint8_t> file, FloppyImage& out) {
  std::vector<ListedSector> listed;
  const bool imd = WalkImd(file, [&](size_t size, std::vector<Sector>& sectors) {
    for (const Sector& s : sectors) {
      const int fill = !s.data.empty() ? -1 : s.filled ? s.fill : 0;
      const size_t at = s.data.empty() ? 0 : static_cast<size_t>(s.data.data() - file.data());
      listed.push_back({s.cylinder, s.head, s.number, at, size, fill, s.bad});
    }
  });
  if (!imd) return false;
  AssembleSectors(file, listed, out);
  return true;
}

}  // namespace host

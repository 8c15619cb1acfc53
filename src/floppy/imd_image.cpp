#include "floppy/internal/imd_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace host {

namespace {

// .imd: "IMD " and a version, a free comment, 1Ah; then per track its mode (0-5: data
// rate and FM/MFM), cylinder, head (bit 7: a cylinder map follows, bit 6: a head map),
// sector count and sector size code (128 << code), the sector numbers, the maps, then
// each sector's record: 0 no data, odd the data whole, even one byte filling it (beyond
// 1 and 2 the deleted and error variants).
constexpr size_t kHeaderMax = 64u << 10;  // the comment is text, never this long
constexpr uint8_t kModeMax = 5;
constexpr uint8_t kSizeCodeMax = 6;  // 8192 bytes
constexpr uint8_t kRecordMax = 8;
constexpr uint8_t kCylinderMap = 0x80;
constexpr uint8_t kHeadMap = 0x40;
// Fill records make a small file a large disk: no floppy holds more.
constexpr size_t kDiskMax = 8u << 20;

struct Sector {
  uint8_t number;
  std::span<const uint8_t> data;  // empty: none stored
  uint8_t fill;                   // when one byte fills it
  bool filled;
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
      Sector sector{numbers[s], {}, 0, false};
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

bool IsImd(std::span<const uint8_t> file) {
  return WalkImd(file, [](size_t, std::vector<Sector>&) {});
}

bool DecodeImd(std::span<const uint8_t> file, FloppyImage& out) {
  std::vector<uint8_t> disk;
  const bool imd = WalkImd(file, [&](size_t size, std::vector<Sector>& sectors) {
    std::stable_sort(sectors.begin(), sectors.end(),
                     [](const Sector& a, const Sector& b) { return a.number < b.number; });
    for (const Sector& s : sectors) {
      if (!s.data.empty())
        disk.insert(disk.end(), s.data.begin(), s.data.end());
      else
        disk.insert(disk.end(), size, s.filled ? s.fill : uint8_t{0});
    }
  });
  if (!imd) return false;
  out.sectors = std::move(disk);
  return true;
}

}  // namespace host

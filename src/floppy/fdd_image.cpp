#include "floppy/internal/fdd_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "floppy/internal/sector_list.h"

namespace host {

namespace {

// The header: "VFD1.0" and a version digit, a comment, write protection, then from DCh
// a map of 160 x 26 sectors of 12 bytes: C (FFh: no sector), H, R, N, the fill byte
// (FFh: the data is stored; any other: the sector is that byte alone, not stored),
// three flags and the data's offset in the file (FFFFFFFFh when not stored). The data
// follows the fixed header, in any order.
constexpr char kFddId[] = "VFD1.0";
constexpr size_t kMap = 0xDC;
constexpr size_t kEntries = 160 * 26;
constexpr size_t kEntry = 12;
constexpr size_t kHeader = 0xC3FC;

bool FddSectors(std::span<const uint8_t> file, std::vector<ListedSector>& sectors) {
  if (file.size() < kHeader || std::memcmp(file.data(), kFddId, sizeof kFddId - 1) != 0) return false;
  sectors.clear();
  size_t end = kHeader;  // the end of the data furthest in
  bool stored = false;
  for (size_t i = 0; i < kEntries; ++i) {
    const size_t e = kMap + i * kEntry;
    if (file[e] == 0xFF) continue;
    if (file[e + 1] > 1 || file[e + 3] > 6) return false;
    const size_t size = size_t{128} << file[e + 3];
    const uint32_t at = Le32(file, e + 8);
    if (file[e + 4] != 0xFF) {
      if (at != 0xFFFFFFFF) return false;
      sectors.push_back({file[e], file[e + 1], file[e + 2], 0, size, file[e + 4]});
      continue;
    }
    if (at < kHeader) return false;
    sectors.push_back({file[e], file[e + 1], file[e + 2], at, size});
    end = std::max(end, at + size);
    stored = stored || at + size <= file.size();
  }
  return !sectors.empty() && end >= file.size() && (stored || end == kHeader);
}

}  // namespace

bool MayBeFdd(std::span<const uint8_t> head, uint64_t) {
  return head.size() >= sizeof kFddId - 1 && std::memcmp(head.data(), kFddId, sizeof kFddId - 1) == 0;
}

bool IsFdd(std::span<const uint8_t> file) {
  std::vector<ListedSector> sectors;
  return FddSectors(file, sectors);
}

bool DecodeFdd(std::span<const uint8_t> file, FloppyImage& out) {
  std::vector<ListedSector> sectors;
  if (!FddSectors(file, sectors)) return false;
  AssembleSectors(file, sectors, out);
  return true;
}

}  // namespace host

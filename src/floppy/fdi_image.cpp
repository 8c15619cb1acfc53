#include "floppy/internal/fdi_image.h"

#include "base/little_endian.h"

namespace host {

namespace {

// .fdi: a zero dword, the drive type, the header size, the data size, then the bytes
// per sector, sectors per track, heads and cylinders; the data follows the header.
constexpr size_t kFdiFields = 0x20;

}  // namespace

bool IsFdiHead(std::span<const uint8_t> head, uint64_t size, uint64_t& data_start) {
  if (head.size() < kFdiFields || Le32(head, 0) != 0) return false;
  const uint64_t header = Le32(head, 8);
  const uint64_t data = Le32(head, 12);
  const uint64_t sector = Le32(head, 16);
  const uint64_t per_track = Le32(head, 20);
  const uint64_t heads = Le32(head, 24);
  const uint64_t cylinders = Le32(head, 28);
  const bool sector_ok = sector >= 128 && sector <= 4096 && (sector & (sector - 1)) == 0;
  data_start = header;
  return header >= kFdiFields && sector_ok && per_track != 0 && per_track <= 255 && heads != 0 && heads <= 2 &&
         cylinders != 0 && cylinders <= 255 && data == sector * per_track * heads * cylinders &&
         header + sector <= size && header + data >= size;
}

bool IsFdi(std::span<const uint8_t> file) {
  uint64_t data_start;
  return IsFdiHead(file, file.size(), data_start);
}

bool DecodeFdi(std::span<const uint8_t> file, FloppyImage& out) {
  if (!IsFdi(file)) return false;
  out.sectors.assign(file.begin() + static_cast<ptrdiff_t>(Le32(file, 8)), file.end());
  return true;
}

}  // namespace host

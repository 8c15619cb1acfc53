#include "floppy/floppy_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host {

namespace {

uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t Le16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// .fdi: a zero dword, the drive type, the header size, the data size, then the bytes
// per sector, sectors per track, heads and cylinders; the data follows the header.
constexpr size_t kFdiFields = 0x20;

bool DecodeFdi(std::span<const uint8_t> file, FloppyImage& out) {
  if (file.size() < kFdiFields || Le32(file, 0) != 0) return false;
  const uint64_t header = Le32(file, 8);
  const uint64_t data = Le32(file, 12);
  const uint64_t sector = Le32(file, 16);
  const uint64_t per_track = Le32(file, 20);
  const uint64_t heads = Le32(file, 24);
  const uint64_t cylinders = Le32(file, 28);
  const bool sector_ok = sector >= 128 && sector <= 4096 && (sector & (sector - 1)) == 0;
  if (header < kFdiFields || !sector_ok || per_track == 0 || per_track > 255 || heads == 0 || heads > 2 ||
      cylinders == 0 || cylinders > 255 || data != sector * per_track * heads * cylinders ||
      header + sector > file.size() || header + data < file.size())
    return false;
  out.kind = ImageKind::kFdi;
  out.sectors.assign(file.begin() + static_cast<ptrdiff_t>(header), file.end());
  return true;
}

// .d88: a 0x2B0-byte header (name, write protection, media type, disk size, then up to
// 164 track offsets); each sector of a track starts with C, H, R, N, the track's sector
// count, density, deletion and status bytes, five reserved bytes and the data size.
constexpr size_t kD88Header = 0x2B0;
constexpr size_t kD88Tracks = 164;
constexpr size_t kD88TableStart = 0x20;
constexpr size_t kSectorHeader = 16;
constexpr uint32_t kD88SizeMax = 8u << 20;

bool DecodeD88(std::span<const uint8_t> file, FloppyImage& out) {
  if (file.size() < kD88Header) return false;
  // A disk cut short keeps its header's size; tracks past the end are missing.
  const uint32_t disk_size = Le32(file, 0x1C);
  if (disk_size < file.size() || disk_size > kD88SizeMax) return false;
  const uint8_t media = file[0x1B];
  if (media != 0x00 && media != 0x10 && media != 0x20 && media != 0x30 && media != 0x40) return false;
  // The table ends where the first track begins, if that is before its 164 entries.
  size_t tracks = kD88Tracks;
  for (size_t t = 0; t < kD88Tracks; ++t) {
    const uint32_t at = Le32(file, kD88TableStart + 4 * t);
    if (at == 0) continue;
    if (at < kD88TableStart + 4 * std::min(tracks, t + 1) || at > disk_size) return false;
    tracks = std::min(tracks, static_cast<size_t>((at - kD88TableStart) / 4));
  }
  out.kind = ImageKind::kD88;
  out.sectors.clear();
  struct Sector {
    uint8_t r;
    size_t at;
    size_t size;
  };
  std::vector<Sector> track;
  for (size_t t = 0; t < tracks; ++t) {
    size_t at = Le32(file, kD88TableStart + 4 * t);
    if (at == 0 || at > file.size()) break;  // a missing track ends the disk
    track.clear();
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
      track.push_back({file[at + 2], at + kSectorHeader, size});
      at += kSectorHeader + size;
    }
    std::stable_sort(track.begin(), track.end(), [](const Sector& a, const Sector& b) { return a.r < b.r; });
    for (const Sector& s : track)
      out.sectors.insert(out.sectors.end(), file.begin() + static_cast<ptrdiff_t>(s.at),
                         file.begin() + static_cast<ptrdiff_t>(s.at + s.size));
    if (!whole) break;
  }
  return true;
}

}  // namespace

FloppyImage DecodeImage(std::span<const uint8_t> file) {
  FloppyImage image;
  if (DecodeD88(file, image) || DecodeFdi(file, image)) return image;
  image.kind = ImageKind::kRaw;
  image.sectors.assign(file.begin(), file.end());
  return image;
}

bool ReadHostFile(const std::string& path, std::vector<uint8_t>& out, size_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat sb;
  bool ok = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && static_cast<uint64_t>(sb.st_size) <= max_bytes;
  out.clear();
  if (ok) {
    out.resize(static_cast<size_t>(sb.st_size));
    size_t got = 0;
    while (ok && got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        ok = false;
      else
        got += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace host

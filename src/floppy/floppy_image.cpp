#include "floppy/floppy_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/fd.h"
#include "floppy/internal/d88_image.h"
#include "floppy/internal/dim_image.h"
#include "floppy/internal/fdd_image.h"
#include "floppy/internal/fdi_image.h"
#include "floppy/internal/imd_image.h"
#include "floppy/internal/nfd_r0_image.h"
#include "floppy/internal/nfd_r1_image.h"

namespace host {

namespace {

// A raw image is the sectors themselves, of 512 or 1024 bytes; the largest raw floppy
// read is a 1.44 MB disk.
constexpr size_t kRawSector = 512;
constexpr size_t kRawSizeMax = 2880 * kRawSector;

// A raw floppy image, whole or damaged: every raw floppy, and most copies cut short,
// are a whole number of sectors. Cut anywhere, it still begins as a FAT floppy does:
// with a boot sector's x86 jump; with the media byte and FFh FFh that start the first
// FAT right after a boot sector of 512 or 1024 bytes; or with a first sector holding
// nothing but the filler a format writes (never written, or not read by the imager).
// Told from its first bytes (as far as a FAT after a 1024-byte boot sector) and size.
bool IsRawHead(std::span<const uint8_t> head, uint64_t size) {
  if (size != 0 && size <= kRawSizeMax && size % kRawSector == 0) return true;
  if (size < kRawSector || head.size() < std::min<uint64_t>(size, kImageHeadBytes)) return false;
  if (head[0] == 0xEB || head[0] == 0xE9) return true;
  for (const size_t fat : {kRawSector, 2 * kRawSector}) {
    if (size >= fat + 3 && head[fat] >= 0xF0 && head[fat + 1] == 0xFF && head[fat + 2] == 0xFF) return true;
  }
  const auto first = head.first(kRawSector);
  return std::ranges::all_of(first, [](uint8_t b) { return b == 0xE5; }) ||
         std::ranges::all_of(first, [](uint8_t b) { return b == 0xF6; });
}

bool IsRaw(std::span<const uint8_t> file) {
  return IsRawHead(file.first(std::min(file.size(), kImageHeadBytes)), file.size());
}

bool MayBeFdi(std::span<const uint8_t> head, uint64_t size) {
  uint64_t data_start;
  return IsFdiHead(head, size, data_start);
}

bool DecodeRaw(std::span<const uint8_t> file, FloppyImage& out) {
  out.sectors.assign(file.begin(), file.end());
  return true;
}

// The kinds of image file, told by their content, tried in turn: is says whether a file
// is one, whole or damaged; decode gives the disk inside it (false: it is none of that
// kind). Raw comes last and decodes any file. A file no row's is takes is no disk
// image at all. may_be tells from a file's first bytes (kImageHeadBytes) and size
// whether it may be one (never false where is would be true); head_tells, that it
// tells as much as is (so a file of that kind need not be read whole to be told).
// One row per kind.
struct ImageContainer {
  ImageKind kind;
  bool (*may_be)(std::span<const uint8_t> head, uint64_t size);
  bool head_tells;
  bool (*is)(std::span<const uint8_t> file);
  bool (*decode)(std::span<const uint8_t> file, FloppyImage& out);
};

// clang-format off
constexpr ImageContainer kImageContainers[] = {
    {ImageKind::kD88,   MayBeD88,   false, IsD88,   DecodeD88},
    {ImageKind::kFdi,   MayBeFdi,   true,  IsFdi,   DecodeFdi},
    {ImageKind::kImd,   MayBeImd,   false, IsImd,   DecodeImd},
    {ImageKind::kNfdR0, MayBeNfdR0, false, IsNfdR0, DecodeNfdR0},
    {ImageKind::kNfdR1, MayBeNfdR1, false, IsNfdR1, DecodeNfdR1},
    {ImageKind::kFdd,   MayBeFdd,   false, IsFdd,   DecodeFdd},
    {ImageKind::kDim,   MayBeDim,   false, IsDim,   DecodeDim},
    {ImageKind::kRaw,   IsRawHead,  true,  IsRaw,   DecodeRaw},
};
// clang-format on

// The size of the file open as fd, a failure when it is no regular file (EISDIR) or is
// larger than max_bytes (EFBIG).
Failure ImageFileSize(int fd, const std::string& what, uint64_t max_bytes, uint64_t& size) {
  struct stat sb;
  if (::fstat(fd, &sb) != 0) return SystemFailure(what);
  if (!S_ISREG(sb.st_mode)) return MakeFailure(what, EISDIR);
  if (static_cast<uint64_t>(sb.st_size) > max_bytes) return MakeFailure(what, EFBIG);
  size = static_cast<uint64_t>(sb.st_size);
  return {};
}

// Reads out.size() bytes from the start of the file open as fd.
Failure ReadImageBytes(int fd, const std::string& what, std::span<uint8_t> out) {
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemFailure(what);
    if (n == 0) return MakeFailure(what + " (it grew shorter while read)", EIO);
    got += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

FloppyImage DecodeImage(std::span<const uint8_t> file) {
  FloppyImage image;
  for (const ImageContainer& c : kImageContainers) {
    if (c.decode(file, image)) {
      image.kind = c.kind;
      return image;
    }
  }
  return image;  // not reached: the raw row decodes every file
}

bool IsDiskImage(std::span<const uint8_t> file) {
  return std::ranges::any_of(kImageContainers, [&](const ImageContainer& c) { return c.is(file); });
}

ImageHead TellImageHead(std::span<const uint8_t> head, uint64_t size) {
  ImageHead h;
  for (const ImageContainer& c : kImageContainers) {
    if (!c.may_be(head, size)) continue;
    if (!c.head_tells) {
      h.whole_needed = true;
      return h;
    }
    h.kind = c.kind;
    h.image = true;
    if (c.kind == ImageKind::kFdi) IsFdiHead(head, size, h.data_start);
    return h;
  }
  return h;  // no image: what DecodeImage makes of it is the file as raw sectors
}

bool IsDiskImageFile(const std::string& path) { return ImageFileDiskCount(path) > 0; }

std::vector<std::span<const uint8_t>> DisksOfImageFile(std::span<const uint8_t> file) {
  if (std::vector<std::span<const uint8_t>> disks = D88Disks(file); disks.size() > 1) return disks;
  return {file};
}

size_t ImageFileDiskCount(const std::string& path) {
  // Most files are told by their first bytes: only a container is read whole.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return 1;
  std::vector<uint8_t> head;
  uint64_t size = 0;
  if (const Failure f = ReadImageHead(fd.get(), path, head, size); f.failed()) return f.error != EFBIG ? 1 : 0;
  if (const ImageHead h = TellImageHead(head, size); !h.whole_needed) return h.image ? 1 : 0;
  std::vector<uint8_t> file;
  if (const Failure f = ReadImageFile(path, file, kImageFileMax); f.failed()) return f.error != EFBIG ? 1 : 0;
  return IsDiskImage(file) ? DisksOfImageFile(file).size() : 0;
}

Failure ReadImageFile(const std::string& path, std::vector<uint8_t>& out, size_t max_bytes) {
  out.clear();
  const std::string what = "reading the disk image " + path;
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return SystemFailure(what);
  uint64_t size = 0;
  if (Failure f = ImageFileSize(fd.get(), what, max_bytes, size); f.failed()) return f;
  out.resize(static_cast<size_t>(size));
  return ReadImageBytes(fd.get(), what, out);
}

Failure ReadImageHead(int fd, const std::string& path, std::vector<uint8_t>& head, uint64_t& size) {
  head.clear();
  const std::string what = "reading the disk image " + path;
  if (Failure f = ImageFileSize(fd, what, kImageFileMax, size); f.failed()) return f;
  head.resize(static_cast<size_t>(std::min<uint64_t>(size, kImageHeadBytes)));
  return ReadImageBytes(fd, what, head);
}

}  // namespace host

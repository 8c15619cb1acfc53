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
bool IsRaw(std::span<const uint8_t> file) {
  if (!file.empty() && file.size() <= kRawSizeMax && file.size() % kRawSector == 0) return true;
  if (file.size() < kRawSector) return false;
  if (file[0] == 0xEB || file[0] == 0xE9) return true;
  for (const size_t fat : {kRawSector, 2 * kRawSector}) {
    if (file.size() >= fat + 3 && file[fat] >= 0xF0 && file[fat + 1] == 0xFF && file[fat + 2] == 0xFF) return true;
  }
  const auto first = file.first(kRawSector);
  return std::ranges::all_of(first, [](uint8_t b) { return b == 0xE5; }) ||
         std::ranges::all_of(first, [](uint8_t b) { return b == 0xF6; });
}

bool DecodeRaw(std::span<const uint8_t> file, FloppyImage& out) {
  out.sectors.assign(file.begin(), file.end());
  return true;
}

// The kinds of image file, told by their content, tried in turn: is says whether a file
// is one, whole or damaged; decode gives the disk inside it (false: it is none of that
// kind). Raw comes last and decodes any file. A file no row's is takes is no disk
// image at all. One row per kind.
struct ImageContainer {
  ImageKind kind;
  bool (*is)(std::span<const uint8_t> file);
  bool (*decode)(std::span<const uint8_t> file, FloppyImage& out);
};

// clang-format off
constexpr ImageContainer kImageContainers[] = {
    {ImageKind::kD88, IsD88, DecodeD88},
    {ImageKind::kFdi, IsFdi, DecodeFdi},
    {ImageKind::kImd, IsImd, DecodeImd},
    {ImageKind::kNfdR0, IsNfdR0, DecodeNfdR0},
    {ImageKind::kNfdR1, IsNfdR1, DecodeNfdR1},
    {ImageKind::kFdd, IsFdd, DecodeFdd},
    {ImageKind::kDim, IsDim, DecodeDim},
    {ImageKind::kRaw, IsRaw, DecodeRaw},
};
// clang-format on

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

bool IsDiskImageFile(const std::string& path) { return ImageFileDiskCount(path) > 0; }

std::vector<std::span<const uint8_t>> DisksOfImageFile(std::span<const uint8_t> file) {
  if (std::vector<std::span<const uint8_t>> disks = D88Disks(file); disks.size() > 1) return disks;
  return {file};
}

size_t ImageFileDiskCount(const std::string& path) {
  std::vector<uint8_t> file;
  if (const Failure f = ReadImageFile(path, file, kImageFileMax); f.failed()) return f.error != EFBIG ? 1 : 0;
  return IsDiskImage(file) ? DisksOfImageFile(file).size() : 0;
}

Failure ReadImageFile(const std::string& path, std::vector<uint8_t>& out, size_t max_bytes) {
  out.clear();
  const std::string what = "reading the disk image " + path;
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return SystemFailure(what);
  struct stat sb;
  if (::fstat(fd.get(), &sb) != 0) return SystemFailure(what);
  if (!S_ISREG(sb.st_mode)) return MakeFailure(what, EISDIR);
  if (static_cast<uint64_t>(sb.st_size) > max_bytes) return MakeFailure(what, EFBIG);
  out.resize(static_cast<size_t>(sb.st_size));
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemFailure(what);
    if (n == 0) return MakeFailure(what + " (it grew shorter while read)", EIO);
    got += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace host

#include "floppy/floppy_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fd.h"
#include "floppy/internal/d88_image.h"
#include "floppy/internal/fdi_image.h"

namespace host {

namespace {

// The containers around a disk's sectors, tried in turn; a file none of them takes is
// a raw image. One row per container.
struct ImageContainer {
  ImageKind kind;
  bool (*decode)(std::span<const uint8_t> file, FloppyImage& out);
};

constexpr ImageContainer kImageContainers[] = {
    {ImageKind::kD88, DecodeD88},
    {ImageKind::kFdi, DecodeFdi},
};

}  // namespace

FloppyImage DecodeImage(std::span<const uint8_t> file) {
  FloppyImage image;
  for (const ImageContainer& c : kImageContainers) {
    if (c.decode(file, image)) {
      image.kind = c.kind;
      return image;
    }
  }
  image.kind = ImageKind::kRaw;
  image.sectors.assign(file.begin(), file.end());
  return image;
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

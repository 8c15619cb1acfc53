#include "floppy/mounted_image.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/fd.h"
#include "floppy/drive_device.h"

namespace host {

namespace {

// Images held mounted: a raw image or an .fdi holds a descriptor and the FAT, another
// container its disk's sectors. Fewer than a set's disks makes each look across the
// set decode every container again.
constexpr size_t kCachedImages = 8;

struct Cached {
  std::string path;
  size_t disk;
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime;
  struct timespec ctime;                      // a rewrite that sets mtime back still moves it
  std::shared_ptr<const MountedImage> image;  // nullptr: it is no FAT disk
};

std::vector<Cached>& Cache() {
  static std::vector<Cached> cache;
  return cache;
}

// An image whose sectors lie in its file (open as fd) one after another from start on
// (a raw image, an .fdi), read from the file as the FAT reader asks rather than held in
// memory: a set of many images costs no more than one.
bool OpenSectorsInFile(Fd fd, ImageKind kind, uint64_t start, MountedImage& m) {
  m.image = FloppyImage{kind, {}, {}};
  const uint64_t bytes = DriveBytes(fd.get());
  return bytes >= start && m.volume.Open(std::make_unique<DeviceDisk>(std::move(fd), bytes - start, ::pread, start));
}

bool OpenRawFile(const std::string& path, MountedImage& m) {
  Fd fd;
  return !OpenDrive(path, fd).failed() && OpenSectorsInFile(std::move(fd), ImageKind::kRaw, 0, m);
}

std::shared_ptr<const MountedImage> Load(const std::string& path, size_t disk) {
  auto m = std::make_shared<MountedImage>();
  m->path = path;
  m->disk = disk;
  {
    // Most files are told by their first bytes: only a container other than .fdi is
    // read whole and decoded.
    Fd fd;
    std::vector<uint8_t> head;
    uint64_t size = 0;
    if (OpenDrive(path, fd).failed() || ReadImageHead(fd.get(), path, head, size).failed()) return nullptr;
    if (const ImageHead h = TellImageHead(head, size); !h.whole_needed) {
      if (disk != 0) return nullptr;
      if (OpenSectorsInFile(std::move(fd), h.kind, h.data_start, *m)) return m;
      // A raw disk whose first bytes happened to look like an .fdi header.
      return h.kind != ImageKind::kRaw && OpenRawFile(path, *m) ? m : nullptr;
    }
  }
  std::vector<uint8_t> file;
  if (ReadImageFile(path, file, kImageFileMax).failed()) return nullptr;
  const std::vector<std::span<const uint8_t>> disks = DisksOfImageFile(file);
  if (disk >= disks.size()) return nullptr;
  m->image = DecodeImage(disks[disk]);
  if (m->image.kind == ImageKind::kRaw && disks.size() == 1) return OpenRawFile(path, *m) ? m : nullptr;
  if (m->volume.Open(std::make_unique<MemoryDisk>(m->image.sectors, m->image.unreadable))) return m;
  if (m->image.kind == ImageKind::kRaw || disks.size() > 1) return nullptr;
  // A raw disk whose first bytes happened to look like a container's header.
  return OpenRawFile(path, *m) ? m : nullptr;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::shared_ptr<const MountedImage> MountImage(const std::string& path, size_t disk) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return nullptr;
  std::vector<Cached>& cache = Cache();
  for (const Cached& c : cache) {
    if (c.path == path && c.disk == disk && c.dev == sb.st_dev && c.ino == sb.st_ino && c.size == sb.st_size &&
        SameTime(c.mtime, sb.st_mtim) && SameTime(c.ctime, sb.st_ctim))
      return c.image;
  }
  std::erase_if(cache, [&](const Cached& c) { return c.path == path && c.disk == disk; });
  std::shared_ptr<const MountedImage> image = Load(path, disk);
  if (cache.size() >= kCachedImages) cache.erase(cache.begin());
  cache.push_back({path, disk, sb.st_dev, sb.st_ino, sb.st_size, sb.st_mtim, sb.st_ctim, std::move(image)});
  return cache.back().image;
}

Disk DiskAt(const std::string& path, int* root, size_t disk) {
  if (path.empty()) return {};
  // A folder opens for reading (as opendir would, with one look up of the path: this is
  // asked before every look at the drive); only what is no folder is looked at again.
  if (Fd folder{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}) {
    if (root) *root = folder.release();
    return Disk{path, nullptr};
  }
  struct stat sb;
  if (errno != ENOTDIR || ::stat(path.c_str(), &sb) != 0) return {};
  if (S_ISBLK(sb.st_mode)) return Disk{{}, DriveDeviceDisk(path)};
  if (!S_ISREG(sb.st_mode)) return {};
  return Disk{{}, MountImage(path, disk)};
}

}  // namespace host

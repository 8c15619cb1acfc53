#include "host/floppy_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "host/dos_state.h"
#include "host/drive_map.h"

namespace host {

namespace {

constexpr size_t kImageMax = 8u << 20;  // larger than any floppy image
constexpr size_t kCachedImages = 8;

struct Cached {
  std::string path;
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime;
  std::shared_ptr<const MountedImage> image;  // nullptr: it is no FAT disk
};

std::vector<Cached>& Cache() {
  static std::vector<Cached> cache;
  return cache;
}

struct DiskSet {
  std::vector<std::string> disks;  // empty: the drive's folder is its one disk
  size_t current = 0;
};

DiskSet sets[kDriveLetters];

bool IsGlob(const std::string& name) { return name.find_first_of("*?[") != std::string::npos; }

std::shared_ptr<const MountedImage> Load(const std::string& path) {
  std::vector<uint8_t> file;
  if (!ReadHostFile(path, file, kImageMax)) return nullptr;
  auto m = std::make_shared<MountedImage>();
  m->path = path;
  m->image = DecodeImage(file);
  if (m->volume.Open(m->image.sectors)) return m;
  if (m->image.kind == ImageKind::kRaw) return nullptr;
  // A raw disk whose first bytes happened to look like a container's header.
  m->image = FloppyImage{ImageKind::kRaw, std::move(file)};
  return m->volume.Open(m->image.sectors) ? m : nullptr;
}

// The disk a host path stands for: a folder that can be listed (its descriptor into
// *root when root is given), or an image.
Disk DiskAt(const std::string& path, int* root) {
  if (path.empty()) return {};
  // A folder opens for reading (as opendir would, with one look up of the path: this is
  // asked before every look at the drive); only what is no folder is looked at again.
  if (Fd folder{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}) {
    if (root) *root = folder.release();
    return Disk{path, nullptr};
  }
  struct stat sb;
  if (errno != ENOTDIR || ::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return {};
  return Disk{{}, MountImage(path)};
}

const std::string& DiskPath(int d) {
  const DiskSet& s = sets[d];
  return s.disks.empty() ? Drive(d).folder : s.disks[s.current];
}

void PutIn(int d, size_t index) {
  if (sets[d].current == index) return;
  sets[d].current = index;
  State().curdir[d].clear();  // the directory was one of the other disk
}

}  // namespace

std::shared_ptr<const MountedImage> MountImage(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return nullptr;
  std::vector<Cached>& cache = Cache();
  for (const Cached& c : cache) {
    if (c.path == path && c.dev == sb.st_dev && c.ino == sb.st_ino && c.size == sb.st_size &&
        c.mtime.tv_sec == sb.st_mtim.tv_sec && c.mtime.tv_nsec == sb.st_mtim.tv_nsec)
      return c.image;
  }
  std::erase_if(cache, [&](const Cached& c) { return c.path == path; });
  if (cache.size() >= kCachedImages) cache.erase(cache.begin());
  cache.push_back({path, sb.st_dev, sb.st_ino, sb.st_size, sb.st_mtim, Load(path)});
  return cache.back().image;
}

Disk DriveDisk(int d, int* root) {
  if (root) *root = -1;
  const DriveEntry& e = Drive(d);
  if (e.kind == DriveKind::kNone) return {};
  if (e.kind != DriveKind::kFloppy) {
    if (root) *root = ::open(e.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return Disk{e.folder, nullptr};
  }
  return DiskAt(DiskPath(d), root);
}

bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      size_t si = i, sj = j;  // leading zeros do not count
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      if (const int c = a.compare(si, ei - si, b, sj, ej - sj); c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  return a < b;
}

void InstallDiskSets() {
  for (int d = 0; d < kDriveLetters; ++d) {
    sets[d] = DiskSet{};
    const DriveEntry& e = Drive(d);
    if (e.kind != DriveKind::kFloppy) continue;
    const size_t slash = e.folder.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string parent = slash == 0 ? "/" : e.folder.substr(0, slash);
    const std::string pattern = e.folder.substr(slash + 1);
    struct stat sb;
    if (!IsGlob(pattern) || ::lstat(e.folder.c_str(), &sb) == 0) continue;
    std::vector<std::string> names;
    if (DirPtr dir{::opendir(parent.c_str())}) {
      while (const dirent* ent = ::readdir(dir.get())) {
        const std::string name = ent->d_name;
        if (name == "." || name == ".." || ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
        const std::string path = (parent == "/" ? "" : parent) + "/" + name;
        if (::stat(path.c_str(), &sb) == 0 && (S_ISDIR(sb.st_mode) || S_ISREG(sb.st_mode))) names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    for (const std::string& n : names) sets[d].disks.push_back((parent == "/" ? "" : parent) + "/" + n);
    // A glob that matches nothing is a drive without a disk: keep it as a set of none.
    if (sets[d].disks.empty()) sets[d].disks.push_back(e.folder);
  }
}

int DiskSetSize(int d) {
  if (d < 0 || d >= kDriveLetters) return 0;
  return sets[d].disks.empty() ? 1 : static_cast<int>(sets[d].disks.size());
}

int DiskInDrive(int d) { return d < 0 || d >= kDriveLetters ? 0 : static_cast<int>(sets[d].current); }

bool SeekDisk(int d, const std::function<bool()>& holds) {
  if (d < 0 || d >= kDriveLetters || sets[d].disks.size() < 2) return false;
  const size_t n = sets[d].disks.size();
  const size_t start = sets[d].current;
  for (size_t k = 1; k < n; ++k) {
    const size_t i = (start + k) % n;
    const std::string dir = State().curdir[d];
    sets[d].current = i;
    State().curdir[d].clear();  // a disk just put in is at its root
    if (holds()) {
      sets[d].current = start;
      PutIn(d, i);
      return true;
    }
    sets[d].current = start;
    State().curdir[d] = dir;
  }
  return false;
}

bool NextDisk(int d) {
  if (d < 0 || d >= kDriveLetters || sets[d].disks.empty()) return false;
  PutIn(d, (sets[d].current + 1) % sets[d].disks.size());
  return true;
}

bool NextDiskOfFloppy(int n) {
  for (int d = 0; d < kDriveLetters; ++d) {
    if (Drive(d).kind == DriveKind::kFloppy && n-- == 0) return NextDisk(d);
  }
  return false;
}

}  // namespace host

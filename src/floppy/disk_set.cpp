/*
 * Turns a path into an ordered list of disks, from a glob over one folder or from a single image
 * file holding several. Both ways count an image's disks with ImageFileDiskCount and give one
 * element per disk, so a file of three disks yields indexes 0 to 2 under the same path. Nothing is
 * kept between calls: each looks at the host's files again.
 */
#include "floppy/disk_set.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/fd.h"
#include "floppy/floppy_image.h"
#include "text/ascii.h"

namespace host {

namespace {

bool IsGlob(const std::string& name) { return name.find_first_of("*?[") != std::string::npos; }

}  // namespace

bool NamesDiskSet(const std::string& path) {
  const size_t slash = path.rfind('/');
  struct stat sb;
  // lstat lets an existing entry, even a dangling link, win over the glob reading of its name.
  return slash != std::string::npos && IsGlob(path.substr(slash + 1)) && ::lstat(path.c_str(), &sb) != 0;
}

std::vector<DiskOfSet> ExpandDiskSet(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  // Empty for the root, so that joining gives /name and not //name.
  const std::string prefix = parent == "/" ? "" : parent;
  const std::string pattern = path.substr(slash + 1);
  std::vector<std::pair<std::string, size_t>> names;  // and the disks each holds
  if (DirPtr dir{::opendir(parent.c_str())}) {
    struct stat sb;
    while (const dirent* ent = ::readdir(dir.get())) {
      const std::string name = ent->d_name;
      if (name == "." || name == ".." || ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
      const std::string entry = prefix + "/" + name;
      if (::stat(entry.c_str(), &sb) != 0) continue;
      // A file that is no disk image at all (a note, a checksum beside the images) is no disk of the set.
      const size_t disks = S_ISDIR(sb.st_mode) ? 1 : S_ISREG(sb.st_mode) ? ImageFileDiskCount(entry) : 0;
      if (disks > 0) names.emplace_back(name, disks);
    }
  }
  // readdir promises no order; sorting here fixes each disk's place in the set.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return NaturalLess(a.first, b.first); });
  std::vector<DiskOfSet> set;
  for (const auto& [name, disks] : names) {
    for (size_t i = 0; i < disks; ++i) set.push_back({prefix + "/" + name, i, disks});
  }
  return set;
}

std::vector<DiskOfSet> DisksOfFile(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return {};
  const size_t disks = ImageFileDiskCount(path);
  std::vector<DiskOfSet> set;
  for (size_t i = 0; disks > 1 && i < disks; ++i) set.push_back({path, i, disks});
  return set;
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
      // With leading zeros skipped, the longer run is the larger number: disk9 sorts before disk10
      // (1 digit against 2), and no run is too long to compare.
      if (ei - si != ej - sj) return ei - si < ej - sj;
      if (const int c = a.compare(si, ei - si, b, sj, ej - sj); c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    const auto ca = static_cast<unsigned char>(ascii::ToLower(a[i]));
    const auto cb = static_cast<unsigned char>(ascii::ToLower(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  // Equal so far, as disk01 and disk1 are: plain byte order decides, so that different names never
  // tie in the sort.
  return a < b;
}

}  // namespace host

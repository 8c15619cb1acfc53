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
  return slash != std::string::npos && IsGlob(path.substr(slash + 1)) && ::lstat(path.c_str(), &sb) != 0;
}

std::vector<std::string> ExpandDiskSet(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  const std::string prefix = parent == "/" ? "" : parent;
  const std::string pattern = path.substr(slash + 1);
  std::vector<std::string> names;
  if (DirPtr dir{::opendir(parent.c_str())}) {
    struct stat sb;
    while (const dirent* ent = ::readdir(dir.get())) {
      const std::string name = ent->d_name;
      if (name == "." || name == ".." || ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
      const std::string entry = prefix + "/" + name;
      // A file that is no disk image at all (a note, a checksum beside the images) is no disk of the set.
      if (::stat(entry.c_str(), &sb) == 0 && (S_ISDIR(sb.st_mode) || (S_ISREG(sb.st_mode) && IsDiskImageFile(entry))))
        names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  for (std::string& n : names) n = prefix + "/" + n;
  return names;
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
    const auto ca = static_cast<unsigned char>(ascii::ToLower(a[i]));
    const auto cb = static_cast<unsigned char>(ascii::ToLower(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  return a < b;
}

}  // namespace host

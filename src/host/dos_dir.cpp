/*
 * Keeps the current drive and a directory per drive in the shared DOS state: chdir resolves a path
 * and stores its part below the root, which getcurdir copies back.
 */
#include "host/dos_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "host/dos_path.h"
#include "host/dos_state.h"

namespace dos {

namespace {

constexpr size_t kCurrentDirectoryMax = 63;  // DOS keeps 64 bytes with the zero

bool IsDirectory(const std::string& host_path) {
  struct stat sb;
  return ::stat(host_path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

}  // namespace

int getdisk() { return host::State().current; }

int setdisk(int n) {
  // An unmapped drive changes nothing, and the result does not tell.
  if (host::Drive(n).kind != host::DriveKind::kNone) host::State().current = n;
  return host::kDriveLetters;
}

int getcurdir(int drive, char* buf) {
  // 0 means the current drive; 3 gives index 2, drive C.
  const int d = drive == 0 ? host::State().current : drive - 1;
  if (host::Drive(d).kind == host::DriveKind::kNone) return -1;
  const std::string& cur = host::State().curdir[d];
  // buf needs 64 bytes for the longest directory chdir stores.
  std::memcpy(buf, cur.c_str(), cur.size() + 1);
  return 0;
}

int chdir(const char* path) {
  ResolvedPath r;
  if (!ResolvePath(path, r) || !r.exists) return -1;
  if (r.image ? !(r.entry.attrib & 0x10) : !IsDirectory(r.host)) return -1;
  // "A:\GAMES\SAVE" leaves "GAMES\SAVE"; a root leaves "".
  std::string below = r.dos.substr(3);  // without "A:\"
  if (below.size() > kCurrentDirectoryMax) return -1;
  host::State().curdir[r.drive] = below;
  return 0;
}

int mkdir(const char* path) {
  ResolvedPath r;
  // Three characters, as in "A:\", are a drive's root.
  if (!ResolvePath(path, r) || r.exists || r.dos.size() <= 3 || IsReadOnlyDrive(r.drive)) return -1;
  return ::mkdir(r.host.c_str(), 0777) == 0 ? 0 : -1;
}

}  // namespace dos

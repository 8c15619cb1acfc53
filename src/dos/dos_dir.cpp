/*
 * Answers DOS directory calls from host::State() and from path walks. getdisk, setdisk and
 * getcurdir use only the drive state, while the others first resolve their path with
 * host::WalkPath and act on the walked result. chdir moves no host directory: it stores the text
 * that getcurdir later copies out.
 */
#include "dos/dos_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/dos_path.h"
#include "dos/internal/dos_path.h"
#include "dos/internal/dos_state.h"

namespace dos {

namespace {

constexpr size_t kCurrentDirectoryMax = 63;  // DOS keeps 64 bytes with the zero

constexpr uint8_t kAttrDirectory = 0x10;

// An entry of a disk image has no host folder to open, so its attribute byte decides; otherwise a
// trial open with O_DIRECTORY does, its descriptor closed at once by the temporary Fd.
bool IsDirectory(const host::WalkedPath& w) {
  if (!w.path.exists) return false;
  if (w.path.image) return (w.path.entry.attrib & kAttrDirectory) != 0;
  return static_cast<bool>(host::Fd(host::OpenWalked(w, O_PATH | O_DIRECTORY)));
}

}  // namespace

int getdisk() { return host::State().current; }

int setdisk(int n) {
  if (host::Drive(n).kind != host::DriveKind::kNone) host::State().current = n;
  return host::kDriveLetters;
}

int getcurdir(int drive, char* buf) {
  const int d = drive == 0 ? host::State().current : drive - 1;
  if (host::Drive(d).kind == host::DriveKind::kNone) return -1;
  const std::string& cur = host::State().curdir[d];
  // The copy includes the ending zero; chdir's limit of 63 bytes keeps it within a 64-byte buffer.
  std::memcpy(buf, cur.c_str(), cur.size() + 1);
  return 0;
}

int chdir(const char* path) {
  host::WalkedPath w;
  if (!host::WalkPath(path, w) || !IsDirectory(w)) return -1;
  const ResolvedPath& r = w.path;
  // "A:\SUB\X" leaves "SUB\X", and the root "A:\" leaves an empty string.
  std::string below = r.dos.substr(3);  // without "A:\"
  if (below.size() > kCurrentDirectoryMax) return -1;
  host::State().curdir[r.drive] = below;
  return 0;
}

bool IsDirectory(const char* path) {
  host::WalkedPath w;
  return host::WalkPath(path, w) && IsDirectory(w);
}

int mkdir(const char* path) {
  host::WalkedPath w;
  if (!host::WalkPath(path, w)) {
    errno = w.path.failure.error != 0 ? w.path.failure.error : ENOENT;
    return -1;
  }
  if (w.path.exists || w.path.dos.size() <= 3) {
    errno = EEXIST;
    return -1;
  }
  if (IsReadOnlyDrive(w.path.drive)) {  // never into a backup copy
    errno = EROFS;
    return -1;
  }
  if (w.name.empty()) return -1;
  host::AfterWalk();
  // Made relative to the folder the walk reached, so the path is not resolved a second time.
  if (::mkdirat(w.DirFd(), w.name.c_str(), 0777) != 0) return -1;
  host::NoteFolderMade(w.DirFd(), w.name);
  return 0;
}

host::Failure MakeDirectoryPath(const char* path, host::Fd& folder) {
  folder = {};
  host::WalkedPath w;
  if (!host::WalkPath(path, w, true)) return w.path.failure;
  if (!w.path.image) folder = host::Fd(host::OpenWalked(w, O_PATH | O_DIRECTORY));
  return {};
}

host::Fd OpenHostFolder(const char* path) {
  host::WalkedPath w;
  if (!host::WalkPath(path, w) || !w.path.exists || w.path.image) return {};
  return host::Fd(host::OpenWalked(w, O_PATH | O_DIRECTORY));
}

}  // namespace dos

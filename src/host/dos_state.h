// The state MS-DOS keeps for a program: the drive map, the current drive and the
// current directory of every drive. Private to the host layer.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "host/dos_path.h"
#include "host/drive_map.h"

namespace host {

struct DosState {
  DriveEntry drives[kDriveLetters];
  // Current directory of each drive: components joined by backslashes, no leading or
  // trailing backslash ("" at the root), code page 932, upper case as DOS keeps it.
  std::string curdir[kDriveLetters];
  int current = 0;
};

DosState& State();

// Upper case, name cut to 8 bytes and extension to 3 at character boundaries: the form
// DOS gives a name it makes or looks up.
std::string DosNameForm(std::string_view name);

// The DOS form of a host directory entry name: its code page 932 bytes in upper case,
// or "" when it has none or is not a valid 8.3 name (or begins with ".").
std::string DosFormOfHostName(const std::string& host_name);

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// The canonical form of a host path (symbolic links resolved), or "" when it does not
// exist.
std::string Canonical(const std::string& path);

// True when host path p is folder or lies below it (both canonical).
bool IsInside(const std::string& p, const std::string& folder);

// A file descriptor, closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A DOS path walked on the host from its drive's folder, one descriptor to the next,
// never through a link that leads out of the drive. What it names is reached only
// through these descriptors (OpenWalked and the *at calls on DirFd and name), so an
// entry swapped for a link after the walk cannot lead anywhere else.
struct WalkedPath {
  dos::ResolvedPath path;
  Fd root;           // the drive's folder
  Fd dir;            // the folder holding the last component; empty when it is the root
  std::string name;  // the last component's host name in that folder; "" for the root
  std::string link;  // when that entry is a link inside the drive: its target below the root
  int DirFd() const { return dir ? dir.get() : root.get(); }
};

// Walks path as dos::ResolvePath resolves it (which it stands behind). On a drive whose
// disk is an image there is nothing to walk: path.image is set and the descriptors stay
// empty, so every *at call on them fails.
bool WalkPath(const char* path, WalkedPath& out);

// As WalkPath; but when path names a file (no wildcard in its last component) that the
// disk in its floppy drive lacks, the drive first puts in the disk of its set that holds
// it (dos::ResolveSeekingDisk).
bool WalkSeekingDisk(const char* path, WalkedPath& out);

// Opens what a walked path names with open(2) flags and mode: the entry itself, never
// following a link (O_NOFOLLOW), or a link's target resolved beneath the drive's folder,
// or the root. Close-on-exec. A descriptor, or -1 with errno set.
int OpenWalked(const WalkedPath& w, int flags, mode_t mode = 0);

// Tells resolution that the folder name was just made in dir, so that a listing of dir
// it keeps stays current.
void NoteFolderMade(int dir, const std::string& name);

// Called by the file and directory services between the walk and the use of what it
// found: a seam for tests that change the host tree at that moment. Null in the program.
extern void (*after_walk_hook)();
inline void AfterWalk() {
  if (after_walk_hook) after_walk_hook();
}

}  // namespace host

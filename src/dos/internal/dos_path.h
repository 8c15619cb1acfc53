// DOS paths walked on the host, descriptor by descriptor. Private to the DOS room.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "base/fd.h"
#include "dos/dos_path.h"

namespace host {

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
  // The entry's own status (lstat) as the walk found it, when it exists and is no link.
  bool stated = false;
  struct stat status {};
  int DirFd() const { return dir ? dir.get() : root.get(); }
};

// Walks path as dos::ResolvePath resolves it (which it stands behind). On a drive whose
// disk is an image there is nothing to walk: path.image is set and the descriptors stay
// empty, so every *at call on them fails. With make_folders, each directory of path
// that is missing is made as the walk reaches it, the last one too (never on a floppy
// drive: EROFS), so that it ends on a path that exists.
bool WalkPath(const char* path, WalkedPath& out, bool make_folders = false);

// As WalkPath; but when path names a file (no wildcard in its last component) that the
// disk in its floppy drive lacks, the drive first puts in the disk of its set that holds it.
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

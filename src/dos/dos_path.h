// DOS path resolution: from a DOS path (drive letter, backslashes, 8.3 names, code page
// 932 bytes) to the host path that stands for it, never outside its drive's folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "floppy/mounted_image.h"

namespace dos {

struct ResolvedPath {
  int drive = -1;       // 0 = A
  std::string dos;      // full DOS form: "A:\DIR\FILE.TXT", upper-cased as DOS keeps it
  std::string host;     // host path
  bool exists = false;  // the last component was found on the host
  // On a drive holding a disk image: the image (host is empty then) and the entry the
  // path names (for the root, a directory entry of cluster 0).
  std::shared_ptr<const host::MountedImage> image;
  host::FatEntry entry;
  // Why the path could not be resolved, when that is the answer.
  host::Failure failure;
};

// Resolves path: absolute ("A:\X", "\X") or relative to the drive's current directory
// ("A:X", "X"); "\" and "/" separate; "." and ".." (which stop at the root) are
// folded; each existing component is matched without regard to case (the name as
// given is looked up first, and its folder listed only when it is not there); a component that
// does not exist is made as DOS would make it (upper case, cut to 8.3) and must be the
// last one. Symbolic links are followed only while they stay inside the drive's
// folder, for reading and writing alike. Returns false when the drive is not mapped, a parent is missing, or the
// path would leave the drive.
bool ResolvePath(const char* path, ResolvedPath& out);

// The entries of the image directory r names (r.image set, r.exists); false when it
// cannot be read.
bool ListImageDirectory(const ResolvedPath& r, std::vector<host::FatEntry>& out);

// True when drive d is a floppy drive: read-only, nothing is written there.
bool IsReadOnlyDrive(int d);

// True when path begins with a drive letter and a colon.
bool HasDriveLetter(const char* path);

}  // namespace dos

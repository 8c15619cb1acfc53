// A whole set of disks named by a glob: the folders and image files it matches, in
// natural order; other files it matches are no disks of it.
#pragma once

#include <string>
#include <vector>

namespace host {

// True when the last component of path holds *, ? or [...] and path names no
// existing entry itself: it stands for a disk set.
bool NamesDiskSet(const std::string& path);

// The folders and disk image files (IsDiskImageFile: damaged ones too) the glob in the
// last component of path matches (names beginning with "." only when the glob says so),
// in natural order; empty when none does.
std::vector<std::string> ExpandDiskSet(const std::string& path);

// The order of the disks of a set: runs of digits compare as numbers, the rest byte by
// byte without regard to ASCII case.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace host

// A whole set of disks named by a glob: the folders and image files it matches, in
// natural order; other files it matches are no disks of it. An image file of several
// disks is a set of its own, and they are disks of the set that names it.
#pragma once

#include <string>
#include <vector>

namespace host {

// True when the last component of path holds *, ? or [...] and path names no
// existing entry itself: it stands for a disk set.
bool NamesDiskSet(const std::string& path);

// A disk of a set: a folder or image file, and which of the disks the file holds.
struct DiskOfSet {
  std::string path;
  size_t disk = 0;
  size_t disks = 1;  // how many the file holds (ImageFileDiskCount)
};

// The disks of the folders and disk image files (IsDiskImageFile: damaged ones too) the
// glob in the last component of path matches (names beginning with "." only when the
// glob says so), in natural order, each of the disks of a file in file order; empty
// when none does.
std::vector<DiskOfSet> ExpandDiskSet(const std::string& path);

// The disks of the image file at path when it holds several (ImageFileDiskCount), in
// file order; empty otherwise.
std::vector<DiskOfSet> DisksOfFile(const std::string& path);

// The order of the disks of a set: runs of digits compare as numbers, the rest byte by
// byte without regard to ASCII case.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace host

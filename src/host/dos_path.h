// DOS path resolution: from a DOS path (drive letter, backslashes, 8.3 names, code page
// 932 bytes) to the host path that stands for it, never outside its drive's folder.
#pragma once

#include <string>
#include <string_view>

namespace dos {

struct ResolvedPath {
  int drive = -1;            // 0 = A
  std::string dos;           // full DOS form: "A:\DIR\FILE.TXT", upper-cased as DOS keeps it
  std::string host;          // host path
  bool exists = false;       // the last component was found on the host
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

// True when name (code page 932) is a name DOS can make: an 8.3 name in upper case,
// without blanks, wildcards, separators or bytes code page 932 does not have.
bool IsValidName(std::string_view name);

// True when path begins with a drive letter and a colon.
bool HasDriveLetter(const char* path);

}  // namespace dos

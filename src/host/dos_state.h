// The state MS-DOS keeps for a program: the drive map, the current drive and the
// current directory of every drive. Private to the host layer.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>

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

}  // namespace host

// The state MS-DOS keeps for a program: the drive map, the current drive and the
// current directory of every drive. Private to the DOS room.
#pragma once

#include <string>

#include "dos/drive_map.h"

namespace host {

struct DosState {
  DriveEntry drives[kDriveLetters];
  // Current directory of each drive: components joined by backslashes, no leading or
  // trailing backslash ("" at the root), code page 932, upper case as DOS keeps it.
  std::string curdir[kDriveLetters];
  int current = 0;
};

DosState& State();

}  // namespace host

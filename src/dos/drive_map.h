// The drive map: which host folder stands for each DOS drive letter (MIRALOFT_DRIVES).
#pragma once

#include <string>

namespace host {

enum class DriveKind { kNone, kFixed, kFloppy, kHome };

struct DriveEntry {
  DriveKind kind = DriveKind::kNone;
  // Absolute host path, no trailing slash: a folder; for a floppy drive also a disk
  // image file, or a glob in the last component naming a disk set (host/floppy_disk.h).
  std::string folder;
};

constexpr int kDriveLetters = 26;  // A to Z
constexpr int kHomeDrive = 25;     // Z:, the program's own folder

// Parses a MIRALOFT_DRIVES value ("A=fixed:/srv/hd;B=floppy:/srv/fd1") into map.
// A folder is absolute or begins with ~/ ($HOME/); a relative one is refused. Z: may
// not be mapped.
// Returns false with a message in error when the value is malformed.
bool ParseDriveMap(const char* value, DriveEntry (&map)[kDriveLetters], std::string& error);

// Sets up the drive map for the run: MIRALOFT_DRIVES or, without it, the default map
// (A=fixed:~/pc98/hd;B=floppy:~/pc98/fd1;C=floppy:~/pc98/fd2), and drive Z: as the
// configuration folder ($XDG_CONFIG_HOME/miraloft or ~/.config/miraloft). Fixed drive
// folders and Z: are created when missing (unless make_folders is false: a run that
// writes nothing). Also sets the start drive and the current
// directory of every drive (the root; for the start drive, the host's current
// directory when a drive folder holds it). Returns false with a message in error, also
// when the default map or Z: would need HOME and it is not set to an absolute folder.
bool InitDrives(std::string& error, bool make_folders = true);

// Installs map as the drive map (tests use it in place of InitDrives), with Z: at
// home_folder when it is not empty. Every current directory is reset to the root and
// the current drive becomes the first mapped drive.
void InstallDriveMap(const DriveEntry (&map)[kDriveLetters], const std::string& home_folder);

// The entry of drive n (0 = A); kind kNone when n is unmapped or out of range.
const DriveEntry& Drive(int n);

}  // namespace host

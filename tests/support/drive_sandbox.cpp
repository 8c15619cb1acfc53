/*
 * Gives a test its own DOS drives, each backed by a host folder. The constructor saves the drive
 * map it finds, then fills map_ from the layout and installs it; Remap edits the same table and
 * installs it again, and the destructor puts the saved map back. The file helpers work on the host
 * folders directly, not through the DOS calls.
 */
#include "support/drive_sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "dos/dos_dir.h"
#include "dos/pc98_drives.h"
#include "options/options.h"
#include "support/file_tree.h"

namespace fs = std::filesystem;

namespace testsupport {

DriveSandbox::DriveSandbox(const std::string& layout) {
  for (int d = 0; d < host::kDriveLetters; ++d) found_[d] = host::Drive(d);
  host::DriveEntry (&map)[host::kDriveLetters] = map_;
  std::istringstream in(layout);
  std::string item;
  while (in >> item) {
    const char letter = item[0];
    // An item is a letter, one separator and a kind: for "B=floppy" substr(2) is "floppy". A kind
    // other than "fixed" makes a floppy drive.
    const bool fixed = item.substr(2) == "fixed";
    map[letter - 'A'] = {fixed ? host::DriveKind::kFixed : host::DriveKind::kFloppy, Folder(letter)};
    fs::create_directories(Folder(letter));
  }
  fs::create_directories(root() + "/Z");
  host::InstallDriveMap(map, root() + "/Z");
  // The list follows the installed map, so it is taken after the install.
  DriveTypeList = pc98::DriveTypeList();
  // The restore log of what the test restores stays in the sandbox.
  ::setenv("XDG_STATE_HOME", (root() + "/state").c_str(), 1);
}

void DriveSandbox::Remap(char letter, const std::string& host_path) {
  map_[letter - 'A'].folder = host_path;
  host::InstallDriveMap(map_, root() + "/Z");
  DriveTypeList = pc98::DriveTypeList();
}

// This body runs before temp_ is destroyed, so the old map is back before the folders go.
DriveSandbox::~DriveSandbox() { host::InstallDriveMap(found_, ""); }

void DriveSandbox::WriteFile(char letter, const std::string& relative, const std::string& bytes) const {
  WriteHostFile(Folder(letter) + "/" + relative, bytes);
}

std::string DriveSandbox::ReadFile(char letter, const std::string& relative) const {
  return ReadHostFile(Folder(letter) + "/" + relative);
}

bool DriveSandbox::Exists(char letter, const std::string& relative) const {
  return HostExists(Folder(letter) + "/" + relative);
}

// Renaming keeps the contents for InsertDisk: B becomes B.out, and the drive has no folder
// meanwhile.
void DriveSandbox::RemoveDisk(char letter) const { fs::rename(Folder(letter), Folder(letter) + ".out"); }

void DriveSandbox::InsertDisk(char letter) const { fs::rename(Folder(letter) + ".out", Folder(letter)); }

std::string CurrentDirectory() {
  char dir[129];
  // Drive 0 means the current drive to getcurdir, which leaves out the leading backslash; getdisk
  // counts from 0 for A.
  dos::getcurdir(0, dir);
  return std::string(1, static_cast<char>('A' + dos::getdisk())) + ":\\" + dir;
}

}  // namespace testsupport

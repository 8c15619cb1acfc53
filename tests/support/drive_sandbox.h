// A drive map of temporary host folders for tests, removed again afterwards.
#pragma once

#include <string>

#include "dos/drive_map.h"
#include "support/temp_dir.h"

namespace testsupport {

// Installs a drive map whose folders lie in a temporary folder: for each letter of
// layout ("A=fixed B=floppy C=floppy"), a folder root()/A, root()/B... (floppy folders
// are made too; remove one to take its disk out), and Z: as root()/Z. Also sets the
// drive-type list of the options to the new map. When it ends, the map it found is
// installed again, so that nothing names its folders once they are gone. Also points
// XDG_STATE_HOME (the restore log's place) into the sandbox.
class DriveSandbox {
 public:
  explicit DriveSandbox(const std::string& layout = "A=fixed B=floppy C=floppy");
  ~DriveSandbox();
  DriveSandbox(const DriveSandbox&) = delete;
  DriveSandbox& operator=(const DriveSandbox&) = delete;
  std::string root() const { return temp_.path().string(); }
  std::string Folder(char letter) const { return root() + "/" + letter; }
  // Writes a host file (binary, parents made) below a drive's folder.
  void WriteFile(char letter, const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(char letter, const std::string& relative) const;
  bool Exists(char letter, const std::string& relative) const;
  void RemoveDisk(char letter) const;
  void InsertDisk(char letter) const;
  // Maps a drive to another host path (an image file, a glob of a disk set) and
  // installs the map again.
  void Remap(char letter, const std::string& host_path);

 private:
  TempDir temp_;
  host::DriveEntry map_[host::kDriveLetters];
  host::DriveEntry found_[host::kDriveLetters];
};

// The current drive and directory as DOS has them: "A:\WORK", "B:\".
std::string CurrentDirectory();

}  // namespace testsupport

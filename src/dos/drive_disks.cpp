/*
 * Works out which disk each drive holds, and swaps disks within a floppy drive's set.
 * InstallDiskSets fills one DiskSet per drive from the drive map, so the map must be in State()
 * before it runs. DriveDisk turns the current member of a set into a Disk, while NextDisk and
 * SeekDisk move the current index. A drive's current directory belongs to the disk in it, so
 * changing the disk clears the directory as well.
 */
#include "dos/drive_disks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "base/fd.h"
#include "dos/drive_map.h"
#include "dos/internal/dos_state.h"
#include "floppy/disk_set.h"
#include "floppy/drive_device.h"
#include "text/ascii.h"

namespace host {

namespace {

struct DiskSet {
  std::vector<DiskOfSet> disks;  // empty: the drive's folder is its one disk
  // An index into disks; it stays 0 while disks is empty.
  size_t current = 0;
  bool device = false;  // the drive's entry names a block device
};

DiskSet sets[kDriveLetters];

// d must be a valid drive number: sets is indexed unchecked here.
DiskOfSet DiskNow(int d) {
  const DiskSet& s = sets[d];
  return s.disks.empty() ? DiskOfSet{Drive(d).folder} : s.disks[s.current];
}

// " (disk 2)" after the name of a file of several disks.
std::string WhichOfFile(const DiskOfSet& disk) {
  // disk.disk counts from 0 and the shown number from 1: index 1 gives " (disk 2)".
  return disk.disks > 1 ? " (disk " + std::to_string(disk.disk + 1) + ")" : std::string();
}

void PutIn(int d, size_t index) {
  // Putting in the disk already there keeps the current directory.
  if (sets[d].current == index) return;
  sets[d].current = index;
  State().curdir[d].clear();  // the directory was one of the other disk
}

bool IsIndexFileName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = ascii::ToUpper(c);
  return upper.starts_with("INDEX") && upper.ends_with(".TXT");
}

// True when folder holds an index file, or no disk image file at all.
bool FolderIsADisk(const std::string& folder) {
  DirPtr dir{::opendir(folder.c_str())};
  // A folder that cannot be opened counts as a disk, so it is not reported as a mistake.
  if (!dir) return true;
  bool image = false;
  struct stat sb;
  while (const dirent* ent = ::readdir(dir.get())) {
    const std::string name = ent->d_name;
    if (IsIndexFileName(name)) return true;
    // After one image is found only an index file can change the answer, so no further file is
    // mounted.
    if (image || name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    image = ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && MountImage(path);
  }
  return !image;
}

}  // namespace

// Judges the entry passed in, not the installed sets, so InitDrives can ask before the map is
// installed.
std::string FloppyDriveMistake(char letter, const DriveEntry& entry) {
  if (entry.kind != DriveKind::kFloppy) return {};
  const std::string drive = std::string("drive ") + letter + ": (" + entry.folder + ")";
  if (NamesDiskSet(entry.folder)) {
    if (ExpandDiskSet(entry.folder).empty()) return drive + ": the glob matches no folder or disk image";
    return {};
  }
  struct stat sb;
  if (::stat(entry.folder.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode) || FolderIsADisk(entry.folder)) return {};
  return drive + ": the folder holds disk images but no index file; give the images as a glob, e.g. " + letter +
         "=floppy:" + entry.folder + "/DISK*";
}

Disk DriveDisk(int d, int* root) {
  if (root) *root = -1;
  const DriveEntry& e = Drive(d);
  if (e.kind == DriveKind::kNone) return {};
  // When the open fails, root gets -1 but the folder is still returned, so a caller that needs the
  // descriptor must test it.
  if (e.kind != DriveKind::kFloppy) {
    if (root) *root = ::open(e.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return Disk{e.folder, nullptr};
  }
  const DiskOfSet disk = DiskNow(d);
  return DiskAt(disk.path, root, disk.disk);
}

void CheckDriveDevice(int d) {
  // The device test comes before RecheckDriveDevice, so drives that are not on a block device are
  // not read again.
  if (d >= 0 && d < kDriveLetters && sets[d].device && RecheckDriveDevice(Drive(d).folder))
    State().curdir[d].clear();  // the directory was one of the disk taken out
}

Disk CheckDriveDisk(int d) {
  // The recheck comes first so that DriveDisk already sees a changed disk.
  CheckDriveDevice(d);
  return DriveDisk(d);
}

void InstallDiskSets() {
  ForgetDriveDevices();
  for (int d = 0; d < kDriveLetters; ++d) {
    sets[d] = DiskSet{};
    const DriveEntry& e = Drive(d);
    if (e.kind != DriveKind::kFloppy) continue;
    if (!NamesDiskSet(e.folder)) {
      // An empty result leaves the drive without a set, and DiskNow then falls back to the entry's
      // own folder.
      sets[d].disks = DisksOfFile(e.folder);  // an image file of several disks is a set of them
      struct stat sb;
      sets[d].device = ::stat(e.folder.c_str(), &sb) == 0 && S_ISBLK(sb.st_mode);
      continue;
    }
    sets[d].disks = ExpandDiskSet(e.folder);
    // A glob that matches nothing is a drive without a disk: keep it as a set of none.
    if (sets[d].disks.empty()) sets[d].disks.push_back({e.folder});
  }
}

int DiskSetSize(int d) {
  if (d < 0 || d >= kDriveLetters) return 0;
  // A drive without a set counts as one disk, even when nothing is mapped there.
  return sets[d].disks.empty() ? 1 : static_cast<int>(sets[d].disks.size());
}

bool HoldsDiskSet(int d) { return d >= 0 && d < kDriveLetters && !sets[d].disks.empty(); }

std::string DiskSetMemberName(int d, int index) {
  if (!HoldsDiskSet(d) || index < 0 || static_cast<size_t>(index) >= sets[d].disks.size()) return {};
  const DiskOfSet& disk = sets[d].disks[static_cast<size_t>(index)];
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  return disk.path.substr(disk.path.rfind('/') + 1) + WhichOfFile(disk);
}

std::string DiskHostPath(int d, int index) {
  if (d < 0 || d >= kDriveLetters) return {};
  if (!HoldsDiskSet(d)) return index == 0 ? Drive(d).folder : std::string();
  if (index < 0 || static_cast<size_t>(index) >= sets[d].disks.size()) return {};
  const DiskOfSet& disk = sets[d].disks[static_cast<size_t>(index)];
  return disk.path + WhichOfFile(disk);
}

int DiskInDrive(int d) { return d < 0 || d >= kDriveLetters ? 0 : static_cast<int>(sets[d].current); }

bool SeekDisk(int d, const std::function<bool()>& holds) {
  if (d < 0 || d >= kDriveLetters || sets[d].disks.size() < 2) return false;
  const size_t n = sets[d].disks.size();
  const size_t start = sets[d].current;
  // k stops before n, so the disk already in is not tried again: in a set of 3 with disk 1 in, the
  // order is 2, then 0.
  for (size_t k = 1; k < n; ++k) {
    const size_t i = (start + k) % n;
    const std::string dir = State().curdir[d];
    // The index is set directly, not through PutIn, because this is only a trial that may be
    // undone; holds() sees the drive as if the disk were in it.
    sets[d].current = i;
    State().curdir[d].clear();  // a disk just put in is at its root
    if (holds()) {
      // PutIn does nothing when the index is already current, so the old one goes back first to
      // make this a real change.
      sets[d].current = start;
      PutIn(d, i);
      return true;
    }
    // Both the index and the saved directory return before the next trial, so a failed search
    // leaves the drive as it was.
    sets[d].current = start;
    State().curdir[d] = dir;
  }
  return false;
}

bool NextDisk(int d) {
  if (d < 0 || d >= kDriveLetters || sets[d].disks.empty()) return false;
  // In a set of 3, index 2 goes to (2 + 1) % 3 = 0. A set of one stays on its disk, keeps its
  // directory and still returns true.
  PutIn(d, (sets[d].current + 1) % sets[d].disks.size());
  return true;
}

bool NextDiskOfFloppy(int n) {
  for (int d = 0; d < kDriveLetters; ++d) {
    // n is counted down only at floppy drives, as && stops at the others. With floppies at B and
    // C, n = 1 drops to 0 at B and matches at C.
    if (Drive(d).kind == DriveKind::kFloppy && n-- == 0) return NextDisk(d);
  }
  return false;
}

}  // namespace host

#include "disks/source_drives.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "common/directories.h"
#include "common/program_state.h"
#include "common/sizes.h"
#include "dos/drive_disks.h"
#include "dos/drive_map.h"
#include "dos/pc98_drives.h"
#include "options/options.h"

namespace {

constexpr unsigned char kSenseNotReady = 0x60;

// The device/unit byte of a source drive entry. A lower-case letter names the same
// drive as DOS takes it; a letter beyond the drive-type list has none (0).
unsigned char DeviceUnitOf(const char* source_drive) {
  const int letter = DriveLetterOf(source_drive);
  if (letter < 'A' || letter > 'Z' || !DriveTypeList) return 0;
  for (int i = 0; i <= letter - 'A'; ++i) {
    if (DriveTypeList[i] == 0) return 0;
  }
  return DriveTypeList[letter - 'A'];
}

// Whether a source drive is looked at: it is ready, or it holds a set of disks, whose
// look by name puts in the disk that holds the file even when the disk in it cannot be
// read.
bool Searched(const char* source_drive) {
  if (SourceDriveReady(source_drive)) return true;
  const int letter = DriveLetterOf(source_drive);
  return letter >= 'A' && letter <= 'Z' && host::DiskSetSize(letter - 'A') > 1;
}

// Calls found(letter, block) for each plain file matching pattern on each source drive
// that is looked at, in source-drive order.
template <typename Found>
void SearchSourceDrives(const char* pattern, Found found) {
  // A name alone is looked up directly, which finds nothing on a drive that holds no
  // disk either: the drive is not looked at once more first.
  const bool name = std::strpbrk(pattern, "*?") == nullptr;
  for (int i = 0; i < Options.SourceDriveCount; ++i) {
    const char* drive = Options.SourceDrives[i];
    const int letter = DriveLetterOf(drive);
    if (name ? letter < 'A' || letter > 'Z' || !DeviceUnitOf(drive) : !Searched(drive)) continue;
    if (name) host::CheckDriveDevice(letter - 'A');
    char path[kSearchPathSize];
    if (std::snprintf(path, sizeof path, "%c:%s", DriveLetterOf(drive), pattern) >= static_cast<int>(sizeof path))
      return;  // longer than a search path can be: nothing matches
    dos::FindBlock block;
    for (int r = dos::findfirst(path, &block, dos::kFindVisible); r == 0; r = dos::findnext(&block)) {
      if (!(block.attrib & dos::kAttrDirectory)) found(DriveLetterOf(drive), block);
    }
  }
}

}  // namespace

int16_t DriveReady(uint16_t device_unit) {
  const unsigned char status = pc98::DiskSense(static_cast<unsigned char>(device_unit & 0xFF));
  return (status & 0xF0) == kSenseNotReady ? 0 : 1;
}

int16_t SourceDriveReady(const char* source_drive) { return DriveReady(DeviceUnitOf(source_drive)); }

dos::File* OpenOnSourceDrives(const char* name, const char* mode) {
  host::Failure failure;
  return OpenOnSourceDrives(name, mode, failure);
}

dos::File* OpenOnSourceDrives(const char* name, const char* mode, host::Failure& failure) {
  failure = host::MakeFailure(std::string(name) + " is on no ready source drive", ENOENT);
  bool found = false;  // a drive has it, and failure says why it could not be opened
  for (int i = 0; i < Options.SourceDriveCount; ++i) {
    const char* drive = Options.SourceDrives[i];
    if (!Searched(drive)) continue;
    char path[kDrivePathSize];
    if (std::snprintf(path, sizeof path, "%c:%s", DriveLetterOf(drive), name) >= static_cast<int>(sizeof path)) {
      if (!found) failure = host::MakeFailure(std::string("the path of ") + name + " is too long", ENAMETOOLONG);
      return nullptr;
    }
    host::Failure why;
    if (dos::File* f = dos::fopen(path, mode, why)) {
      failure = {};
      return f;
    }
    if (!found && why.error != ENOENT) {
      failure = std::move(why);
      found = true;
    }
  }
  return nullptr;
}

int16_t ListOnSourceDrives(const char* pattern, std::span<char[dos::kNameSize]> names) {
  int16_t count = 0;
  SearchSourceDrives(pattern, [&](char, const dos::FindBlock& block) {
    if (static_cast<size_t>(count) < names.size()) std::strcpy(names[count++], block.name);
  });
  return count;
}

int16_t FindSourceDrive(const char* name, dos::ResolvedPath* where) {
  int16_t drive = -1;
  if (where) *where = dos::ResolvedPath{};
  SearchSourceDrives(name, [&](char letter, const dos::FindBlock& block) {
    drive = static_cast<int16_t>(letter - 'A');
    if (where && !dos::FoundPath(block, *where)) *where = dos::ResolvedPath{};
  });
  return drive;
}

bool SourceSetsInView() {
  if (Unattended) return true;
  for (int i = 0; i < Options.SourceDriveCount; ++i) {
    const int letter = DriveLetterOf(Options.SourceDrives[i]);
    if (letter < 'A' || letter > 'Z') continue;
    const int d = letter - 'A';
    // A floppy drive of one folder or image is where a disk is changed by hand.
    if (host::Drive(d).kind == host::DriveKind::kFloppy && !host::HoldsDiskSet(d)) return false;
  }
  return true;
}

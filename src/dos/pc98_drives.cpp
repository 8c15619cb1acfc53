// The drive-type list and the disk BIOS sense, made from the drive map.
#include <sys/stat.h>

#include "dos/drive_disks.h"
#include "dos/drive_map.h"
#include "dos/internal/dos_state.h"
#include "dos/pc98_drives.h"

namespace pc98 {

namespace {

constexpr unsigned char kFixedDisk = 0x80;
constexpr unsigned char kFloppy1M = 0x90;
constexpr unsigned char kNotReady = 0x60;

unsigned char type_list[host::kDriveLetters + 1];

}  // namespace

void RebuildDriveTypeList() {
  int fixed_units = 0;
  int floppy_units = 0;
  int n = 0;
  for (; n < host::kHomeDrive; ++n) {
    const host::DriveEntry& e = host::Drive(n);
    if (e.kind == host::DriveKind::kFixed) {
      type_list[n] = static_cast<unsigned char>(kFixedDisk | (fixed_units++ & 0x0F));
    } else if (e.kind == host::DriveKind::kFloppy) {
      type_list[n] = static_cast<unsigned char>(kFloppy1M | (floppy_units++ & 0x0F));
    } else {
      break;
    }
  }
  for (; n <= host::kDriveLetters; ++n) type_list[n] = 0;
}

const unsigned char* DriveTypeList() { return type_list; }

unsigned char DiskSense(unsigned char device_unit) {
  if (device_unit == 0) return kNotReady;
  for (int n = 0; n < host::kHomeDrive && type_list[n] != 0; ++n) {
    if (type_list[n] != device_unit) continue;
    // A folder that exists and can be listed, an image that reads as a FAT disk, or a
    // drive on a block device with a FAT disk in it now.
    return host::CheckDriveDisk(n).ready() ? 0x00 : kNotReady;
  }
  return kNotReady;
}

}  // namespace pc98

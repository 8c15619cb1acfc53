// The PC-98 drive services the program uses beside MS-DOS: the DOS drive-type list and
// the disk BIOS sense.
#pragma once

#include <cstdint>

namespace pc98 {

// The drive-type list of PC-98 DOS, one device/unit byte per drive letter from A,
// ended by a zero byte. Made from the drive map: a fixed drive is a fixed disk (class
// 80h), a floppy drive a 1 MB floppy drive (class 90h), the low nibble counts the
// units of each class; the list ends at the first letter that is not mapped (Z: is
// never in it). The array has room for all 26 letters and its terminator.
const unsigned char* DriveTypeList();
// Rebuilds the list after the drive map changed.
void RebuildDriveTypeList();

// Disk BIOS function 04h (sense) for a device/unit byte: the status byte. 60h (not
// ready) for a floppy drive whose disk is missing (a folder that does not exist or
// cannot be listed, an image that does not read as a FAT disk) and for a byte that
// names no drive; 00h otherwise.
unsigned char DiskSense(unsigned char device_unit);

}  // namespace pc98

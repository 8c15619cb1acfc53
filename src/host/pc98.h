// The PC-98 services the program uses beside MS-DOS: the DOS drive-type list, the disk
// BIOS sense, and the DOS extension's key definitions.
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

// Key definitions of the DOS extension (INT DCh functions 0Ch and 0Dh). Keys 19h to
// 1Ch are the cursor keys; a definition is at most 15 bytes, zero-ended, in a 20-byte
// buffer. Read gives the key's current definition; Set changes it.
void ReadKeyDefinition(int key, unsigned char* buffer20);
void SetKeyDefinition(int key, const unsigned char* buffer20);

// The current definition of key (19h to 1Ch), zero-ended. Until it is set, a cursor
// key sends the PC-98 code of its direction: up 0Bh, left 08h, right 0Ch, down 0Ah.
// The console delivers these bytes, leaving out FFh, when the key is pressed.
const unsigned char* KeyDefinition(int key);

constexpr int kKeyUp = 0x19;
constexpr int kKeyLeft = 0x1A;
constexpr int kKeyRight = 0x1B;
constexpr int kKeyDown = 0x1C;

}  // namespace pc98

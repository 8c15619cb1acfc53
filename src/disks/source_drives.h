// The backup disks in the source drives: whether a drive holds a disk, and finding and
// opening files on the ready source drives without touching a drive that holds none (a
// drive of a disk set is looked at when the disk in it cannot be read: the look puts
// in the disk of the set that holds the file).
#pragma once

#include <cstdint>
#include <span>

#include "base/failure.h"
#include "dos/dos_file.h"
#include "dos/dos_find.h"
#include "dos/dos_path.h"

// 1 when the drive of a device/unit byte of the drive-type list is ready, 0 otherwise.
int16_t DriveReady(uint16_t device_unit);
// 1 when the drive a source drive entry (B:) names is ready, 0 otherwise.
int16_t SourceDriveReady(const char* source_drive);
// Opens name (a path without drive) on the first ready source drive that has it.
dos::File* OpenOnSourceDrives(const char* name, const char* mode);
// The same, with why it failed in failure: why the first drive that has name could not
// open it (a sector of the disk image that cannot be read), else ENOENT.
dos::File* OpenOnSourceDrives(const char* name, const char* mode, host::Failure& failure);
// The plain files matching pattern on the ready source drives, in source-drive order,
// into names; the count stored.
int16_t ListOnSourceDrives(const char* pattern, std::span<char[dos::kNameSize]> names);
// The drive number (0 = A) of the last ready source drive that has name, -1 for none.
// With where, a name (no wildcard) found is resolved there as dos::ResolvePath resolves
// it (dos::FoundPath), so that using it takes no second lookup; where.exists is false
// when there is none.
int16_t FindSourceDrive(const char* name, dos::ResolvedPath* where = nullptr);
// True when every disk the source drives can hold is in view, so that none is put in
// by hand: each source drive is a fixed drive or a floppy drive whose entry names a disk
// set, or the run is unattended (no one is there to change a disk).
bool SourceSetsInView();

// The disk in each drive: a fixed drive's folder; for a floppy drive a host folder or a
// disk image file read as a FAT disk, or one at a time of the whole disk set its
// folder's glob names.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dos/drive_map.h"
#include "floppy/mounted_image.h"

namespace host {

// What drive d holds now. A fixed drive and Z: are their folder; a floppy drive holds
// the folder or image its entry (or the disk of its set now in it) names, while that
// folder exists and can be listed or that image reads as a FAT disk. With root, a
// folder disk's descriptor (close-on-exec, the caller's to close) goes there, as found
// in the same look, or -1.
Disk DriveDisk(int d, int* root = nullptr);

// DriveDisk as the drive is asked whether it is ready: a floppy drive on a block device
// reads its disk again (RecheckDriveDevice), and a disk found there other than the one
// it held is put in, at its root.
Disk CheckDriveDisk(int d);

// The first half of CheckDriveDisk, for a drive on a block device alone: a look by name
// that asks no other drive whether it is ready still sees the disk changed there.
void CheckDriveDevice(int d);

// The set-up mistake in floppy drive letter's entry, empty when there is none: a glob
// that matches no folder or disk image, or a folder that holds disk image files but no
// index file (INDEX*.TXT), whose images were meant as a set. A folder that does not
// exist is no mistake: the drive holds no disk yet.
std::string FloppyDriveMistake(char letter, const DriveEntry& entry);

// Reads the disk sets of the floppy drives from the drive map: an entry whose last
// component holds *, ? or [...] (and names no existing entry itself) stands for every
// folder and file it matches, in natural order (DISK2 before DISK10), and an image file
// of several disks (a .d88 file) for each of them in file order, named by the entry or
// matched. The first is put in. Called whenever the drive map is installed; drives on
// block devices are read afresh (ForgetDriveDevices).
void InstallDiskSets();

// The number of disks of drive d's set (1 for a drive without a set), and the index of
// the one in it.
int DiskSetSize(int d);
int DiskInDrive(int d);

// True when drive d's entry names a disk set (a glob, however many disks it matched, or
// an image file of several disks).
bool HoldsDiskSet(int d);
// The file or folder name of disk index of drive d's set (DISK3.hdm; SET.d88 (disk 2)
// for a disk of a file of several), empty when there is none.
std::string DiskSetMemberName(int d, int index);
// The host path of disk index of drive d: the image file or folder of its set (followed
// by " (disk 2)" for a file of several), or the drive's own folder or image for a drive
// without a set; empty for none.
std::string DiskHostPath(int d, int index);

// Puts into drive d the first disk of its set, from the one after the disk in it on and
// round to those before, for which holds() is true, and keeps it there. False, with the
// disk in it left there, when none does (or the drive holds no set).
bool SeekDisk(int d, const std::function<bool()>& holds);

// Puts the next disk of drive d's set in (after the last, the first). False when the
// drive holds no set.
bool NextDisk(int d);

// NextDisk for the n-th floppy drive of the map (0: the first), the one the n-th
// function key stands for.
bool NextDiskOfFloppy(int n);

}  // namespace host

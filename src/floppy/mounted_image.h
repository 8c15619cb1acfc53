// A disk image file mounted as a FAT disk, and the disk a host path stands for: a
// folder holding a disk's files, or such an image.
#pragma once

#include <memory>
#include <string>

#include "floppy/fat_volume.h"
#include "floppy/floppy_image.h"

namespace host {

struct MountedImage {
  std::string path;
  size_t disk = 0;  // of those the file holds (DisksOfImageFile)
  FloppyImage image;
  FatVolume volume;  // over image.sectors; for a raw image or an .fdi, over its file,
                     // and for a drive on a block device, over the drive
};

// Disk disk of an image file (DisksOfImageFile) read as a FAT disk, or nullptr when it
// is none, the file holds fewer disks or cannot be read. An image is read again
// whenever its file changed (its device, inode, size, mtime or ctime).
std::shared_ptr<const MountedImage> MountImage(const std::string& path, size_t disk = 0);

struct Disk {
  std::string folder;                         // a folder disk, or a fixed drive's folder
  std::shared_ptr<const MountedImage> image;  // an image disk
  bool ready() const { return image || !folder.empty(); }
};

// The disk host path stands for: a folder that can be listed (with root, its
// descriptor, close-on-exec and the caller's to close, goes there, as found in the
// same look), a regular file whose disk disk reads as a FAT disk, or the FAT disk in
// the floppy drive on a block device (DriveDeviceDisk); none otherwise.
Disk DiskAt(const std::string& path, int* root, size_t disk = 0);

}  // namespace host

// A floppy drive the host sees as a block device (a USB drive: /dev/sdb): its disk read
// as needed through a descriptor opened for reading only, a read that fails tried
// again, and the disk read again whenever the drive is asked whether it is ready.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/failure.h"
#include "base/fd.h"
#include "floppy/disk_reader.h"
#include "floppy/mounted_image.h"

namespace host {

// How a drive is opened: for reading only, and never inherited by the archivers.
constexpr int kDriveOpenFlags = O_RDONLY | O_CLOEXEC;

// Opens the drive (or image file) at path with kDriveOpenFlags into out; a failure
// (ENOMEDIUM: no disk in the drive) when it cannot be.
Failure OpenDrive(const std::string& path, Fd& out);

// How many bytes the disk in the drive open as fd holds (0: no disk in it, or none
// that can be told); for a regular file, its size.
uint64_t DriveBytes(int fd);

// The pread the reader reads through: tests put in one that fails.
using PreadFunction = ssize_t (*)(int fd, void* buffer, size_t count, off_t offset);

// The disk in a drive, read through its descriptor as the FAT reader asks, one 512-byte
// block at a time so that a block that cannot be read is named exactly. A block whose
// read fails with EIO is tried kReadTries times in all before it counts as unreadable;
// any other failure (ENOMEDIUM: the disk was taken out) counts at once.
class DeviceDisk final : public DiskReader {
 public:
  static constexpr int kReadTries = 3;
  static constexpr uint64_t kBlockBytes = 512;

  // The disk's bytes begin at offset start of what fd reads (an image file's header
  // before them).
  DeviceDisk(Fd fd, uint64_t size, PreadFunction read = ::pread, uint64_t start = 0)
      : fd_(std::move(fd)), size_(size), read_(read), start_(start) {}

  uint64_t size() const override { return size_; }
  Failure Read(uint64_t offset, std::span<uint8_t> out, uint64_t& bad) const override;

 private:
  // One block's bytes (out lies within a block), tried again after EIO.
  Failure ReadBlock(uint64_t offset, std::span<uint8_t> out) const;

  Fd fd_;
  uint64_t size_;
  PreadFunction read_;
  uint64_t start_;
};

// The disk in the floppy drive on the block device at path, read as a FAT disk: the one
// found when the drive was last read (RecheckDriveDevice; the first call reads it), or
// nullptr when it held none, or none that reads as a FAT disk.
std::shared_ptr<const MountedImage> DriveDeviceDisk(const std::string& path);

// Reads the disk in the drive on the block device at path again, as at each check of
// whether the drive is ready: when its boot sector, FAT or root directory differ from
// those of the disk held, it is another disk and is held in its place; when the drive
// cannot be opened (ENOMEDIUM), holds no bytes or no FAT disk, it holds none. True when
// the disk held changed; false also when path is no block device.
bool RecheckDriveDevice(const std::string& path);

// Lets go of the disks held for every drive (their descriptors close once nothing reads
// them): a drive map installed anew reads its drives afresh.
void ForgetDriveDevices();

}  // namespace host

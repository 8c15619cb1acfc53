#include "floppy/drive_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace host {

namespace {

// The disk each drive on a block device held when it was last read.
struct HeldDisk {
  std::string path;
  std::shared_ptr<const MountedImage> disk;  // nullptr: none
};

std::vector<HeldDisk>& Held() {
  static std::vector<HeldDisk> held;
  return held;
}

HeldDisk* HeldFor(const std::string& path) {
  for (HeldDisk& h : Held()) {
    if (h.path == path) return &h;
  }
  return nullptr;
}

// The disk in the drive now, read from it and not from what the host kept of an
// earlier disk; nullptr when there is none or it is no FAT disk.
std::shared_ptr<const MountedImage> ReadDriveDisk(const std::string& path) {
  Fd fd;
  if (OpenDrive(path, fd).failed()) return nullptr;
  // The blocks the host cached may be those of the disk taken out.
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
  const uint64_t bytes = DriveBytes(fd.get());
  if (bytes == 0) return nullptr;
  auto m = std::make_shared<MountedImage>();
  m->path = path;
  if (!m->volume.Open(std::make_unique<DeviceDisk>(std::move(fd), bytes))) return nullptr;
  return m;
}

bool IsBlockDevice(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 && S_ISBLK(sb.st_mode);
}

}  // namespace

Failure OpenDrive(const std::string& path, Fd& out) {
  out = Fd(::open(path.c_str(), kDriveOpenFlags));
  if (out) return {};
  const int error = errno;
  return MakeFailure(error == ENOMEDIUM ? "no disk in the drive " + path : "opening the drive " + path, error);
}

uint64_t DriveBytes(int fd) {
  // A block device's end is its size, as a file's is (the reader reads by offset alone).
  const off_t end = ::lseek(fd, 0, SEEK_END);
  return end > 0 ? static_cast<uint64_t>(end) : 0;
}

Failure DeviceDisk::ReadBlock(uint64_t offset, std::span<uint8_t> out) const {
  int tries = 0;
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        read_(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(start_ + offset + done));
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return MakeFailure("the disk in the drive ends before its size", EIO);
    if (errno == EINTR) continue;
    if (errno != EIO || ++tries == kReadTries) return SystemFailure("reading the disk in the drive");
  }
  return {};
}

Failure DeviceDisk::Read(uint64_t offset, std::span<uint8_t> out, uint64_t& bad) const {
  if (offset > size_ || size_ - offset < out.size()) {
    bad = std::max(offset, size_);
    return MakeFailure("reading past the end of the disk", EIO);
  }
  for (size_t done = 0; done < out.size();) {
    const uint64_t at = offset + done;
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kBlockBytes - at % kBlockBytes, out.size() - done));
    if (Failure f = ReadBlock(at, out.subspan(done, length)); f.failed()) {
      bad = at;
      return f;
    }
    done += length;
  }
  return {};
}

std::shared_ptr<const MountedImage> DriveDeviceDisk(const std::string& path) {
  if (const HeldDisk* h = HeldFor(path)) return h->disk;
  Held().push_back({path, ReadDriveDisk(path)});
  return Held().back().disk;
}

bool RecheckDriveDevice(const std::string& path) {
  if (!IsBlockDevice(path)) return false;
  std::shared_ptr<const MountedImage> now = ReadDriveDisk(path);
  HeldDisk* h = HeldFor(path);
  if (!h) {
    Held().push_back({path, std::move(now)});
    return false;  // nothing was held to change
  }
  if (!now && !h->disk) return false;
  if (now && h->disk && now->volume.SameDisk(h->disk->volume)) return false;
  h->disk = std::move(now);
  return true;
}

void ForgetDriveDevices() { Held().clear(); }

}  // namespace host

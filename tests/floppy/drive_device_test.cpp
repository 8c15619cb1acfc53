// A floppy drive on a block device: the reader over its descriptor, read errors made by
// a stand-in pread (tried three times, a retry that succeeds no error), the unreadable
// sector failing only its file, and the disk read again when it is checked for.

#include "floppy/drive_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "common/disk_image_writer.h"
#include "common/fat12_writer.h"
#include "support/fat_images.h"
#include "support/file_tree.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace {

using host::DeviceDisk;
using testsupport::WriteHostFile;

// What the stand-in pread does: reads that take in the byte at offset bad fail with
// error the first failures times.
struct Faults {
  uint64_t bad = UINT64_MAX;
  int failures = 0;
  int error = EIO;
  size_t most = SIZE_MAX;  // bytes a call reads at most: short reads
  int reads_of_bad = 0;    // calls that took it in
};
Faults faults;

ssize_t FaultyPread(int fd, void* buffer, size_t count, off_t offset) {
  const auto at = static_cast<uint64_t>(offset);
  if (at <= faults.bad && faults.bad < at + count && faults.reads_of_bad++ < faults.failures) {
    errno = faults.error;
    return -1;
  }
  return ::pread(fd, buffer, std::min(count, faults.most), offset);
}

// A reader of file through the stand-in pread.
DeviceDisk OpenThroughFaults(const std::string& file) {
  host::Fd fd;
  EXPECT_FALSE(host::OpenDrive(file, fd).failed()) << file;
  const uint64_t bytes = host::DriveBytes(fd.get());
  return DeviceDisk(std::move(fd), bytes, FaultyPread);
}

TEST(DeviceDisk, AFailingReadIsTriedThreeTimesInAll) {
  testsupport::TempDir dir;
  const std::string file = (dir.path() / "disk").string();
  std::string bytes(4096, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 256);
  WriteHostFile(file, bytes);
  struct Case {
    const char* what;
    Faults faults;
    int error;  // of the read: 0, it succeeds
    int reads_of_bad;
  };
  const Case cases[] = {
      {"no error", {}, 0, 1},
      {"fails once, then reads", {.bad = 1600, .failures = 1}, 0, 2},
      {"fails twice, then reads", {.bad = 1600, .failures = 2}, 0, 3},
      {"fails three times: unreadable", {.bad = 1600, .failures = 3}, EIO, 3},
      {"fails every time", {.bad = 1600, .failures = 100}, EIO, 3},
      {"no disk: not tried again", {.bad = 1600, .failures = 100, .error = ENOMEDIUM}, ENOMEDIUM, 1},
      {"interrupted: no try", {.bad = 1600, .failures = 5, .error = EINTR}, 0, 6},
      {"short reads go on", {.bad = 1600, .most = 100}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faults = c.faults;
    if (faults.bad == UINT64_MAX) faults.bad = 1600;  // counted all the same
    const DeviceDisk disk = OpenThroughFaults(file);
    ASSERT_EQ(disk.size(), bytes.size());
    std::vector<uint8_t> out(2000);  // from 1000: blocks 1 to 5, 1600 in block 3
    uint64_t bad = 0;
    const host::Failure f = disk.Read(1000, out, bad);
    EXPECT_EQ(f.error, c.error) << f.Reason();
    EXPECT_EQ(faults.reads_of_bad, c.reads_of_bad);
    if (c.error == 0) {
      EXPECT_EQ(std::string(out.begin(), out.end()), bytes.substr(1000, 2000));
    } else {
      EXPECT_EQ(bad, 1536u);  // the block it is in
    }
  }
  faults = {};
  uint64_t bad = 0;
  std::vector<uint8_t> out(200);
  EXPECT_EQ(OpenThroughFaults(file).Read(4000, out, bad).error, EIO);  // past the end
  EXPECT_EQ(bad, 4096u);                                               // the first byte not there
}

// The sector that cannot be read fails the file that holds it, named, and no other.
TEST(DeviceDisk, AnUnreadableSectorFailsOnlyItsFile) {
  testsupport::TempDir dir;
  const std::string b(3000, 'b');
  const std::vector<uint8_t> image =
      testsupport::MtoolsImage(dir.path(), tools::kTwoHd144, {{"A.TXT", "first\r\n"}, {"B.BIN", b}, {"C.TXT", "last"}});
  ASSERT_FALSE(image.empty());
  const std::string file = (dir.path() / "disk.img").string();
  ASSERT_TRUE(testsupport::WriteBytes(file, image));
  // B.BIN's second sector.
  const auto at = std::search(image.begin(), image.end(), b.begin(), b.end()) - image.begin() + 512;
  faults = {.bad = static_cast<uint64_t>(at), .failures = INT_MAX};
  host::FatVolume volume;
  ASSERT_TRUE(volume.Open(std::make_unique<DeviceDisk>(OpenThroughFaults(file))));
  std::vector<host::FatEntry> root;
  ASSERT_TRUE(volume.List(nullptr, root));
  ASSERT_EQ(root.size(), 3u);
  std::vector<uint8_t> out;
  EXPECT_FALSE(volume.Read(root[0], out).failed());
  EXPECT_EQ(std::string(out.begin(), out.end()), "first\r\n");
  const host::Failure f = volume.Read(root[1], out);
  EXPECT_EQ(f.error, EIO);
  EXPECT_EQ(f.what, "sector " + std::to_string(at / 512) + " of the disk, in B.BIN, cannot be read");
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(volume.Read(root[2], out).failed());
  EXPECT_EQ(std::string(out.begin(), out.end()), "last");
  faults = {};
}

TEST(DeviceDisk, ADriveIsOpenedForReadingOnlyAndNotInherited) {
  testsupport::TempDir dir;
  const std::string file = (dir.path() / "disk").string();
  WriteHostFile(file, "disk");
  host::Fd fd;
  ASSERT_FALSE(host::OpenDrive(file, fd).failed());
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(host::DriveBytes(fd.get()), 4u);
  const host::Failure missing = host::OpenDrive(file + ".gone", fd);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(fd);
}

// A raw image, and an .fdi (the sectors behind a header), are read from their file as
// needed, not held in memory, so that a set of many images costs no more than one.
TEST(DeviceDisk, ARawImageOrAnFdiIsReadFromItsFile) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> raw =
      testsupport::MtoolsImage(dir.path(), tools::kTwoHd144, {{"A.TXT", std::string(5000, 'a')}});
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    host::ImageKind kind;
  } cases[] = {
      {"disk.img", raw, host::ImageKind::kRaw},
      {"disk.fdi", tools::FdiImage(raw, tools::kTwoHd144), host::ImageKind::kFdi},
  };
  for (const auto& c : cases) {
    const std::string file = (dir.path() / c.name).string();
    ASSERT_TRUE(testsupport::WriteBytes(file, c.file));
    const auto m = host::MountImage(file);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->image.kind, c.kind) << c.name;
    EXPECT_TRUE(m->image.sectors.empty()) << c.name;
    std::vector<host::FatEntry> root;
    ASSERT_TRUE(m->volume.List(nullptr, root)) << c.name;
    ASSERT_EQ(root.size(), 1u) << c.name;
    std::vector<uint8_t> out;
    EXPECT_FALSE(m->volume.Read(root[0], out).failed()) << c.name;
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string(5000, 'a')) << c.name;
  }
}

// The names in the root directory of the disk held for the drive at path.
std::vector<std::string> RootNames(const std::string& path) {
  const auto disk = host::DriveDeviceDisk(path);
  std::vector<std::string> names;
  std::vector<host::FatEntry> root;
  if (disk && disk->volume.List(nullptr, root)) {
    for (const host::FatEntry& e : root) names.push_back(e.name);
  }
  return names;
}

// Two disks that differ in their root directory alone (the same boot sector and FAT:
// files of the same sizes, written by the project's own writer).
std::vector<uint8_t> IndexDisk(int number) {
  const std::string n = std::to_string(number);
  std::vector<uint8_t> sectors;
  std::string error;
  EXPECT_TRUE(tools::WriteFat12(tools::kTwoHd144, {{"INDEX00" + n + ".TXT", "index"}, {"B000000" + n + ".LZH", "lzh"}},
                                sectors, error))
      << error;
  return sectors;
}

TEST(DriveDevice, TheDiskIsReadAgainWhenTheDriveIsChecked) {
  testsupport::TempDir dir;
  const std::string image = (dir.path() / "drive.img").string();
  ASSERT_TRUE(testsupport::WriteBytes(image, IndexDisk(1)));
  testsupport::LoopDevice loop(image);
  if (!loop.attached()) GTEST_SKIP() << loop.why_not();
  const std::string& dev = loop.path();
  host::ForgetDriveDevices();
  EXPECT_EQ(RootNames(dev), (std::vector<std::string>{"INDEX001.TXT", "B0000001.LZH"}));
  EXPECT_FALSE(host::RecheckDriveDevice(dev));  // the same disk

  ASSERT_TRUE(testsupport::WriteBytes(image, IndexDisk(2)));
  ASSERT_TRUE(loop.Refresh());
  EXPECT_TRUE(host::RecheckDriveDevice(dev));
  EXPECT_EQ(RootNames(dev), (std::vector<std::string>{"INDEX002.TXT", "B0000002.LZH"}));
  EXPECT_FALSE(host::RecheckDriveDevice(dev));

  // No disk: a device of no bytes holds none; one put in again is read.
  ASSERT_TRUE(testsupport::WriteBytes(image, {}));
  ASSERT_TRUE(loop.Refresh());
  EXPECT_TRUE(host::RecheckDriveDevice(dev));
  EXPECT_EQ(host::DriveDeviceDisk(dev), nullptr);
  EXPECT_FALSE(host::RecheckDriveDevice(dev));
  ASSERT_TRUE(testsupport::WriteBytes(image, IndexDisk(3)));
  ASSERT_TRUE(loop.Refresh());
  EXPECT_TRUE(host::RecheckDriveDevice(dev));
  EXPECT_EQ(RootNames(dev), (std::vector<std::string>{"INDEX003.TXT", "B0000003.LZH"}));

  EXPECT_FALSE(host::RecheckDriveDevice(image));  // a file is no drive
  host::ForgetDriveDevices();
}

}  // namespace

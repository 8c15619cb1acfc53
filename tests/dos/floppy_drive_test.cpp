// Floppy drives holding disk images and whole disk sets: what the DOS services see on
// them, how a set puts in the disk holding a file, and that nothing writes to a disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/fat12_writer.h"
#include "dos/dos_dir.h"
#include "dos/dos_file.h"
#include "dos/dos_find.h"
#include "dos/dos_path.h"
#include "dos/drive_disks.h"
#include "dos/pc98_drives.h"
#include "floppy/disk_set.h"
#include "programs/command.h"
#include "support/drive_sandbox.h"
#include "support/fat_images.h"
#include "support/file_tree.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DriveSandbox;
using testsupport::ImageFile;
using testsupport::ReadHostFile;
using testsupport::WriteBytes;
using testsupport::WriteHostFile;

constexpr int kDriveB = 1;
constexpr int kAll = dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem;

std::set<std::string> Find(const char* path, int attrib = kAll) {
  std::set<std::string> names;
  dos::FindBlock block;
  for (int r = dos::findfirst(path, &block, attrib); r == 0; r = dos::findnext(&block)) names.insert(block.name);
  return names;
}

std::string Read(const char* path, const char* mode) {
  dos::FilePtr f(dos::fopen(path, mode));
  if (!f) return "(none)";
  std::string out;
  char buf[256];
  size_t n;
  while ((n = dos::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
  return out;
}

bool Ready() { return pc98::DiskSense(pc98::DriveTypeList()[kDriveB]) == 0; }

// An image of one disk of a set: its index file and what else is given.
std::vector<uint8_t> Disk(const fs::path& work, int number, std::vector<ImageFile> more = {}) {
  char index[16];
  std::snprintf(index, sizeof index, "INDEX%03d.TXT", number);
  more.insert(more.begin(), {index, "disk " + std::to_string(number) + "\r\n"});
  return testsupport::MtoolsImage(work, tools::kPc98TwoHd, more);
}

TEST(FloppyDrive, AnImageFileIsADiskOfTheDrive) {
  DriveSandbox sb;
  const std::string image = sb.root() + "/disk.hdm";
  std::string lzh(3000, '\0');
  for (size_t i = 0; i < lzh.size(); ++i) lzh[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(
      WriteBytes(image, testsupport::MtoolsImage(
                            sb.root(), tools::kPc98TwoHd,
                            {{"INDEX001.TXT", "line\r\nnext\r\n\x1Arest"}, {"SUB/", ""}, {"SUB/B0000001.LZH", lzh}})));
  const std::string before = ReadHostFile(image);
  sb.Remap('B', image);
  ASSERT_TRUE(Ready());
  EXPECT_EQ(Find("B:\\*.*"), (std::set<std::string>{"INDEX001.TXT", "SUB"}));
  EXPECT_EQ(Find("B:\\*.*", 0), (std::set<std::string>{"INDEX001.TXT"}));
  EXPECT_EQ(Find("b:\\sub\\*.lzh"), (std::set<std::string>{"B0000001.LZH"}));
  EXPECT_EQ(Read("B:INDEX001.TXT", "r"), "line\nnext\n");  // text mode, Ctrl-Z ends it
  EXPECT_EQ(Read("B:\\SUB\\B0000001.LZH", "rb"), lzh);
  ASSERT_EQ(dos::chdir("B:\\SUB"), 0);
  EXPECT_EQ(Read("B:B0000001.LZH", "rb"), lzh);  // relative to B:'s current directory
  EXPECT_EQ(Read("B:\\SUB", "rb"), "(none)");

  // Writes of every kind fail, and the image stays as it was.
  EXPECT_EQ(dos::fopen("B:\\NEW.TXT", "w"), nullptr);
  EXPECT_EQ(dos::fopen("B:\\INDEX001.TXT", "r+"), nullptr);
  EXPECT_EQ(dos::mkdir("B:\\NEWDIR"), -1);
  EXPECT_EQ(dos::remove("B:\\INDEX001.TXT"), -1);
  EXPECT_EQ(dos::rename("B:\\INDEX001.TXT", "B:\\X.TXT"), -1);
  EXPECT_EQ(ReadHostFile(image), before);

  // An image replaced by another disk is read again.
  ASSERT_TRUE(WriteBytes(image, Disk(sb.root(), 2)));
  EXPECT_EQ(Find("B:\\*.*"), (std::set<std::string>{"INDEX002.TXT"}));

  // Rewritten in place with the same size and its mtime set back to the nanosecond: a
  // new disk all the same, as the ctime moved.
  struct stat was;
  ASSERT_EQ(::stat(image.c_str(), &was), 0);
  ASSERT_TRUE(WriteBytes(image, Disk(sb.root(), 3)));
  const struct timespec times[2] = {was.st_atim, was.st_mtim};
  struct stat now;
  do {  // until the coarse clock of ctime has moved on from the mount's
    ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    ASSERT_EQ(::stat(image.c_str(), &now), 0);
  } while (now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec == was.st_ctim.tv_nsec);
  ASSERT_EQ(now.st_ino, was.st_ino);
  ASSERT_EQ(now.st_size, was.st_size);
  ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
  ASSERT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
  EXPECT_EQ(Find("B:\\*.*"), (std::set<std::string>{"INDEX003.TXT"}));

  // A damaged or missing one is no disk.
  WriteHostFile(image, std::string(before, 0, 4000));
  EXPECT_FALSE(Ready());
  fs::remove(image);
  EXPECT_FALSE(Ready());
  EXPECT_EQ(Find("B:\\*.*"), std::set<std::string>{});
}

TEST(FloppyDrive, AFolderDiskIsReadOnlyToo) {
  DriveSandbox sb;
  sb.WriteFile('B', "INDEX001.TXT", "x");
  // Every write service refuses a folder disk with EROFS, as it does an image.
  const struct {
    const char* what;
    int (*write)();
  } writes[] = {
      {"new file", [] { return dos::FilePtr(dos::fopen("B:\\NEW.TXT", "w")) ? 0 : -1; }},
      {"new file only", [] { return dos::FilePtr(dos::fopen("B:\\NEW.TXT", "wbx")) ? 0 : -1; }},
      {"append", [] { return dos::FilePtr(dos::fopen("B:\\INDEX001.TXT", "a")) ? 0 : -1; }},
      {"update", [] { return dos::FilePtr(dos::fopen("B:\\INDEX001.TXT", "r+b")) ? 0 : -1; }},
      {"mkdir", [] { return dos::mkdir("B:\\NEWDIR"); }},
      {"remove", [] { return dos::remove("B:\\INDEX001.TXT"); }},
      {"rename", [] { return dos::rename("B:\\INDEX001.TXT", "B:\\X.TXT"); }},
  };
  for (const auto& w : writes) {
    errno = 0;
    EXPECT_EQ(w.write(), -1) << w.what;
    EXPECT_EQ(errno, EROFS) << w.what;
  }
  EXPECT_EQ(Read("B:\\INDEX001.TXT", "rb"), "x");
  EXPECT_EQ(testsupport::FilesBelow(sb.Folder('B')).size(), 1u);
}

// A floppy drive on a block device (a loop device, read-only: an open of it for writing
// would fail) holds the disk in it as an image drive does, read again at each check of
// whether it is ready: the same disk keeps the current directory, another is at its
// root, none is not ready.
TEST(FloppyDrive, ADriveOnABlockDeviceHoldsTheDiskFoundAtEachCheck) {
  DriveSandbox sb;
  const std::string image = sb.root() + "/drive.img";
  ASSERT_TRUE(WriteBytes(image, Disk(sb.root(), 1, {{"SUB/", ""}, {"SUB/B0000001.LZH", "lzh"}})));
  testsupport::LoopDevice loop(image);
  if (!loop.attached()) GTEST_SKIP() << loop.why_not();
  sb.Remap('B', loop.path());
  ASSERT_TRUE(Ready());
  EXPECT_EQ(Find("B:\\*.*"), (std::set<std::string>{"INDEX001.TXT", "SUB"}));
  EXPECT_EQ(Read("B:\\SUB\\B0000001.LZH", "rb"), "lzh");
  errno = 0;
  EXPECT_EQ(dos::fopen("B:\\NEW.TXT", "w"), nullptr);
  EXPECT_EQ(errno, EROFS);

  ASSERT_EQ(dos::chdir("B:\\SUB"), 0);
  ASSERT_TRUE(Ready());
  EXPECT_EQ(Find("B:*.*"), (std::set<std::string>{"B0000001.LZH"}));

  ASSERT_TRUE(WriteBytes(image, Disk(sb.root(), 2)));
  ASSERT_TRUE(loop.Refresh());
  ASSERT_TRUE(Ready());
  EXPECT_EQ(Find("B:*.*"), (std::set<std::string>{"INDEX002.TXT"}));
  EXPECT_EQ(Read("B:INDEX002.TXT", "rb"), "disk 2\r\n");

  ASSERT_TRUE(WriteBytes(image, {}));
  ASSERT_TRUE(loop.Refresh());
  EXPECT_FALSE(Ready());
  EXPECT_EQ(Find("B:\\*.*"), std::set<std::string>{});
  EXPECT_EQ(Read("B:\\INDEX002.TXT", "rb"), "(none)");
}

// A set of four disks in one drive: a folder, an .fdi and a .d88 image, in natural
// order, and a damaged image after them.
class DiskSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path set = sb_.root() + "/set";
    fs::create_directories(set / "DISK1");
    WriteHostFile(set / "DISK1" / "INDEX001.TXT", "disk 1\r\n");
    WriteHostFile(set / "DISK1" / "B0000001.001", "part 1");
    WriteHostFile(set / "notes.txt", "not matched");
    const std::vector<uint8_t> two = Disk(sb_.root(), 2, {{"B0000001.002", "part 2"}});
    const std::vector<uint8_t> ten = Disk(sb_.root(), 3, {{"B0000001.003", "part 3"}});
    ASSERT_TRUE(WriteBytes(set / "DISK2.fdi", tools::FdiImage(two, tools::kPc98TwoHd)));
    ASSERT_TRUE(WriteBytes(set / "DISK10.d88", tools::D88Image(ten, tools::kPc98TwoHd)));
    WriteHostFile(set / "DISK11.hdm", std::string(2000, '\xF6'));
    sb_.Remap('B', (set / "DISK*").string());
  }
  DriveSandbox sb_;
};

TEST_F(DiskSetTest, TheDiskHoldingAFileLookedForByNameIsPutIn) {
  EXPECT_EQ(host::DiskSetSize(kDriveB), 4);
  ASSERT_TRUE(Ready());
  EXPECT_EQ(Find("B:INDEX???.TXT"), (std::set<std::string>{"INDEX001.TXT"}));  // a pattern: no change
  struct Step {
    const char* path;
    int disk;  // the disk in the drive afterwards
    std::set<std::string> found;
  } steps[] = {
      {"B:INDEX002.TXT", 1, {"INDEX002.TXT"}},
      {"B:\\B0000001.003", 2, {"B0000001.003"}},
      {"B:B0000001.004", 2, {}},                // on none: the disk stays
      {"B:INDEX001.TXT", 0, {"INDEX001.TXT"}},  // round to the first
      {"B:B0000001.LZH", 0, {}},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Find(s.path), s.found) << s.path;
    EXPECT_EQ(host::DiskInDrive(kDriveB), s.disk) << s.path;
  }
  // Opening by name puts the disk in as well.
  EXPECT_EQ(Read("B:B0000001.002", "rb"), "part 2");
  EXPECT_EQ(host::DiskInDrive(kDriveB), 1);
}

// A search by name tells where the file lies, on a folder disk and on an image alike,
// as a resolution of the path on the disk it put in would: its user needs no second
// lookup.
TEST_F(DiskSetTest, ASearchByNameTellsWhereTheFileLies) {
  for (const char* path : {"B:INDEX002.TXT", "B:\\B0000001.001", "B:B0000001.003"}) {
    SCOPED_TRACE(path);
    dos::FindBlock block;
    ASSERT_EQ(dos::findfirst(path, &block, 0), 0);
    dos::ResolvedPath found, resolved;
    ASSERT_TRUE(dos::FoundPath(block, found));
    ASSERT_TRUE(dos::ResolvePath(path, resolved));
    EXPECT_TRUE(found.exists);
    EXPECT_EQ(found.dos, resolved.dos);
    EXPECT_EQ(found.host, resolved.host);
    EXPECT_EQ(found.image, resolved.image);
    EXPECT_EQ(found.entry.name, resolved.entry.name);
    EXPECT_EQ(found.entry.size, resolved.entry.size);
  }
  // A pattern's matches and a name on no disk tell nothing.
  for (const char* path : {"B:B0000001.00?", "B:B0000001.004"}) {
    SCOPED_TRACE(path);
    dos::FindBlock block;
    dos::findfirst(path, &block, 0);
    dos::ResolvedPath found;
    EXPECT_FALSE(dos::FoundPath(block, found));
  }
}

TEST_F(DiskSetTest, TheNextDiskKeyGoesRoundTheSet) {
  const int expected[] = {1, 2, 3, 0};
  const bool ready[] = {true, true, false, true};  // the fourth is damaged
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(host::NextDiskOfFloppy(0));
    EXPECT_EQ(host::DiskInDrive(kDriveB), expected[i]);
    EXPECT_EQ(Ready(), ready[i]) << i;
  }
  EXPECT_FALSE(host::NextDiskOfFloppy(1));  // C: holds no set
}

// Files the glob matches that are no disk image at all are no disks of the set, nor is
// a glob of such files alone a set; a damaged image of a disk's size is a disk of it.
TEST_F(DiskSetTest, FilesThatAreNoDiskImageAreNoDisksOfTheSet) {
  const fs::path set = sb_.root() + "/set";
  std::string noise(777, '\0');
  uint32_t seed = 9;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  WriteHostFile(set / "DISK1.doc", "Labels of the backup disks.\r\n");
  WriteHostFile(set / "DISK0", "");
  WriteHostFile(set / "DISK3.bin", noise);
  WriteHostFile(set / "DISK4.iso", "");
  fs::resize_file(set / "DISK4.iso", 9u << 20);  // larger than any floppy image
  sb_.Remap('B', (set / "DISK*").string());
  EXPECT_EQ(host::DiskSetSize(kDriveB), 4);
  ASSERT_TRUE(Ready());

  WriteHostFile(set / "DISK5.hdm", std::string(tools::kPc98TwoHd.bytes(), '\0'));  // no FAT disk
  sb_.Remap('B', (set / "DISK*").string());
  ASSERT_EQ(host::DiskSetSize(kDriveB), 5);
  const struct {
    const char* index;  // the index file of the disk put in; nullptr: it is not ready
  } round[] = {{"INDEX002.TXT"}, {nullptr}, {"INDEX003.TXT"}, {nullptr}, {"INDEX001.TXT"}};
  for (const auto& disk : round) {
    ASSERT_TRUE(host::NextDiskOfFloppy(0));
    SCOPED_TRACE(host::DiskInDrive(kDriveB));
    EXPECT_EQ(Ready(), disk.index != nullptr);
    EXPECT_EQ(Find("B:\\INDEX*.TXT"), disk.index ? std::set<std::string>{disk.index} : std::set<std::string>{});
  }

  const std::string mistake = "the glob matches no folder or disk image";
  EXPECT_EQ(host::FloppyDriveMistake('B', {host::DriveKind::kFloppy, (set / "DISK[134].*").string()}),
            "drive B: (" + (set / "DISK[134].*").string() + "): " + mistake);
  EXPECT_EQ(host::FloppyDriveMistake('B', {host::DriveKind::kFloppy, (set / "DISK[135].*").string()}), "");
}

// A .d88 file of several disks is that many disks of the set, in file order, matched by
// a glob or named by the entry itself; a disk of it cut short is one that is not ready.
TEST(FloppyDrive, ADiskFileOfSeveralDisksIsEachOfThem) {
  DriveSandbox sb;
  const fs::path set = sb.root() + "/set";
  fs::create_directories(set);
  std::vector<uint8_t> two;
  for (int n : {1, 2}) {
    const std::vector<uint8_t> disk = tools::D88Image(Disk(sb.root(), n), tools::kPc98TwoHd);
    two.insert(two.end(), disk.begin(), disk.end());
  }
  ASSERT_TRUE(WriteBytes(set / "DISK1.d88", two));
  ASSERT_TRUE(WriteBytes(set / "DISK2.hdm", Disk(sb.root(), 3)));
  const struct {
    const char* entry;
    std::vector<std::string> names;
  } cases[] = {
      {"DISK*", {"DISK1.d88 (disk 1)", "DISK1.d88 (disk 2)", "DISK2.hdm"}},
      {"DISK1.d88", {"DISK1.d88 (disk 1)", "DISK1.d88 (disk 2)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    sb.Remap('B', (set / c.entry).string());
    ASSERT_EQ(host::DiskSetSize(kDriveB), static_cast<int>(c.names.size()));
    EXPECT_TRUE(host::HoldsDiskSet(kDriveB));
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(host::DiskSetMemberName(kDriveB, static_cast<int>(i)), c.names[i]);
      EXPECT_EQ(Find("B:\\INDEX*.TXT"), std::set<std::string>{"INDEX00" + std::to_string(i + 1) + ".TXT"});
      host::NextDisk(kDriveB);
    }
    EXPECT_EQ(host::DiskHostPath(kDriveB, 1), (set / "DISK1.d88").string() + " (disk 2)");
  }
  // Its second disk cut short of its header's size: the set still has both, and what
  // lies before the cut reads.
  two.resize(two.size() - 600000);
  ASSERT_TRUE(WriteBytes(set / "DISK1.d88", two));
  sb.Remap('B', (set / "DISK1.d88").string());
  ASSERT_EQ(host::DiskSetSize(kDriveB), 2);
  EXPECT_EQ(Find("B:\\INDEX*.TXT"), std::set<std::string>{"INDEX001.TXT"});
  ASSERT_TRUE(host::NextDisk(kDriveB));
  EXPECT_EQ(Find("B:\\INDEX*.TXT"), std::set<std::string>{"INDEX002.TXT"});
  // A single-disk .d88 is a drive of one disk.
  ASSERT_TRUE(WriteBytes(set / "ONE.d88", tools::D88Image(Disk(sb.root(), 4), tools::kPc98TwoHd)));
  sb.Remap('B', (set / "ONE.d88").string());
  EXPECT_FALSE(host::HoldsDiskSet(kDriveB));
  EXPECT_EQ(Find("B:\\INDEX*.TXT"), std::set<std::string>{"INDEX004.TXT"});
}

TEST(FloppyDrive, NaturalOrder) {
  std::vector<std::string> names = {"disk10.hdm", "DISK2.fdi", "disk1", "disk02b", "disk002a", "a"};
  std::sort(names.begin(), names.end(), host::NaturalLess);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "disk1", "DISK2.fdi", "disk002a", "disk02b", "disk10.hdm"}));
}

TEST(FloppyDrive, AnArchiveOnAnImageReachesAProgramAsAPrivateHostCopy) {
  DriveSandbox sb("A=fixed B=floppy");
  const std::string image = sb.root() + "/disk.d88";
  ASSERT_TRUE(WriteBytes(
      image, tools::D88Image(testsupport::MtoolsImage(sb.root(), tools::kPc98TwoHd, {{"B0000001.LZH", "archive"}}),
                             tools::kPc98TwoHd)));
  sb.Remap('B', image);
  testsupport::TempDir bin;
  const std::string out = bin.path().string() + "/out.txt";
  testsupport::WriteHostProgram(bin.path() / "LOOK",
                                "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$2\"\ncat \"$1\" >> \"$2\"\n");
  ::setenv("MIRALOFT_PATH", bin.path().c_str(), 1);
  const std::string command = "LOOK B:B0000001.LZH " + out;
  EXPECT_EQ(dos::system(command.c_str()), 0);
  const std::string seen = ReadHostFile(out);
  const std::string copy = seen.substr(0, seen.find('\n'));
  EXPECT_EQ(seen.substr(seen.find('\n') + 1), "archive");
  EXPECT_EQ(fs::path(copy).filename(), "B0000001.LZH");
  EXPECT_FALSE(fs::exists(copy)) << "the copy is removed when the program ends";
  EXPECT_EQ(fs::status(fs::path(copy).parent_path()).permissions(), fs::perms::owner_all) << "a private folder";
  // A file that is not on the image runs nothing.
  EXPECT_EQ(dos::system(("LOOK B:NOFILE.LZH " + out).c_str()), -1);
  ::unsetenv("MIRALOFT_PATH");
}

}  // namespace

namespace {

// Names on an image are the bytes DOS wrote: a 5Ch second byte is no separator, and the
// name is found and opened by those bytes.
TEST(FloppyDrive, ShiftJisNamesOnAnImage) {
  DriveSandbox sb;
  std::vector<uint8_t> raw;
  std::string error;
  ASSERT_TRUE(tools::WriteFat12(tools::kPc98TwoHd, {{"ソフト.TXT", "soft"}, {"表.LZH", "table"}}, raw, error));
  ASSERT_TRUE(WriteBytes(sb.root() + "/disk.hdm", raw));
  sb.Remap('B', sb.root() + "/disk.hdm");
  EXPECT_EQ(Find("B:\\ソ*.*"), (std::set<std::string>{"ソフト.TXT"}));
  EXPECT_EQ(Find("B:\\*.LZH"), (std::set<std::string>{"表.LZH"}));
  EXPECT_EQ(Read("B:\\ソフト.TXT", "rb"), "soft");
  EXPECT_EQ(Read("B:表.lzh", "rb"), "table");
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "disks/source_drives.h"
#include "dos/dos_dir.h"
#include "options/options.h"
#include "support/drive_sandbox.h"
#include "support/file_tree.h"
#include "support/program_state.h"

using testsupport::DriveSandbox;

namespace {

// Source drives B:, C: and D: with C: a floppy drive without its disk.
class SourceDrivesTest : public testsupport::ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    Options.SourceDriveCount = 3;
    std::strcpy(Options.SourceDrives[0], "B:");
    std::strcpy(Options.SourceDrives[1], "c:");  // the letter alone counts, in either case
    std::strcpy(Options.SourceDrives[2], "D:");
    sb_.WriteFile('B', "INDEX001.TXT", "on B");
    sb_.WriteFile('D', "INDEX001.TXT", "on D");
    sb_.WriteFile('C', "INDEX001.TXT", "on C");
    sb_.RemoveDisk('C');
  }
  DriveSandbox sb_{"A=fixed B=floppy C=floppy D=floppy"};
};

TEST_F(SourceDrivesTest, DriveWithoutDiskIsPassedOverFirstOpensLastIsFound) {
  dos::FilePtr f(OpenOnSourceDrives("INDEX001.TXT", "r"));
  ASSERT_TRUE(f);
  char buf[16];
  EXPECT_STREQ(dos::fgets(buf, sizeof buf, f.get()), "on B");
  dos::ResolvedPath where;
  EXPECT_EQ(FindSourceDrive("INDEX001.TXT", &where), 3);
  EXPECT_TRUE(where.exists);
  EXPECT_EQ(where.dos, "D:\\INDEX001.TXT");  // where it was found: on the last drive
  EXPECT_EQ(testsupport::ReadHostFile(where.host), "on D");
  EXPECT_EQ(FindSourceDrive("INDEX???.TXT", &where), 3);
  EXPECT_FALSE(where.exists);  // a pattern resolves nothing

  char names[3][dos::kNameSize];
  ASSERT_EQ(ListOnSourceDrives("\\INDEX???.TXT", names), 2);  // the same name twice
  EXPECT_STREQ(names[0], "INDEX001.TXT");
  EXPECT_STREQ(names[1], "INDEX001.TXT");
  EXPECT_EQ(ListOnSourceDrives("\\INDEX???.TXT", std::span(names, 1)), 1);

  sb_.InsertDisk('C');
  dos::FilePtr g(OpenOnSourceDrives("INDEX001.TXT", "r"));
  ASSERT_TRUE(g);
  EXPECT_STREQ(dos::fgets(buf, sizeof buf, g.get()), "on B");  // the first drive still wins
  EXPECT_EQ(ListOnSourceDrives("INDEX001.TXT", names), 3);
}

TEST_F(SourceDrivesTest, NothingIsFoundWithoutSourceDrivesOrForADirectory) {
  std::filesystem::create_directories(sb_.Folder('D') + "/B0000012.LZH");
  char names[1][dos::kNameSize];
  EXPECT_EQ(ListOnSourceDrives("B0000012.LZH", names), 0);
  EXPECT_EQ(FindSourceDrive("B0000012.LZH"), -1);

  Options.SourceDriveCount = 0;
  EXPECT_EQ(OpenOnSourceDrives("INDEX001.TXT", "r"), nullptr);
  EXPECT_EQ(ListOnSourceDrives("INDEX001.TXT", names), 0);
  EXPECT_EQ(FindSourceDrive("INDEX001.TXT"), -1);
}

// A drive of a disk set whose disk in it cannot be read is still looked at: the look
// puts in the disk of the set that holds the file.
TEST_F(SourceDrivesTest, ASetWhoseDiskInItCannotBeReadIsLookedAt) {
  testsupport::WriteHostFile(sb_.root() + "/set/DISK0.hdm", std::string(2000, '\xF6'));  // a damaged image
  testsupport::WriteHostFile(sb_.root() + "/set/DISK1/INDEX002.TXT", "on the set");
  sb_.Remap('C', sb_.root() + "/set/DISK*");
  ASSERT_EQ(SourceDriveReady("C:"), 0);
  dos::FilePtr f(OpenOnSourceDrives("INDEX002.TXT", "r"));
  ASSERT_TRUE(f);
  char buf[16];
  EXPECT_STREQ(dos::fgets(buf, sizeof buf, f.get()), "on the set");
  EXPECT_EQ(FindSourceDrive("INDEX002.TXT"), 2);
  char names[1][dos::kNameSize];
  EXPECT_EQ(ListOnSourceDrives("INDEX002.TXT", names), 1);
}

using DriveReadyTest = testsupport::ProgramStateTest;

TEST_F(DriveReadyTest, FollowsTheDiskAndRefusesUnknownDrives) {
  DriveSandbox sb("A=fixed B=floppy");
  EXPECT_EQ(DriveReady(0x80), 1);
  EXPECT_EQ(DriveReady(0x90), 1);
  sb.RemoveDisk('B');
  EXPECT_EQ(DriveReady(0x90), 0);
  EXPECT_EQ(DriveReady(0x0000), 0);
}

}  // namespace

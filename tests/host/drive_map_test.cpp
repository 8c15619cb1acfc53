/*
 * Checks how the drive map text becomes drive entries, and how the PC-98 drive type list and disk
 * sense results follow from the mapped drives and the disks in them.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/drive_map.h"
#include "host/pc98.h"
#include "support/drive_sandbox.h"
#include "support/program_state.h"

namespace {

TEST(DriveMap, ParsesLettersKindsAndFolders) {
  host::DriveEntry map[host::kDriveLetters];
  std::string error;
  // Also covers a lower-case letter, an empty entry between two semicolons and a trailing slash,
  // which is dropped from the folder.
  ASSERT_TRUE(host::ParseDriveMap("A=fixed:/srv/pc98/hd;b=floppy:/srv/pc98/fd1;;C=floppy:/srv/fd2/", map, error));
  EXPECT_EQ(map[0].kind, host::DriveKind::kFixed);
  EXPECT_EQ(map[0].folder, "/srv/pc98/hd");
  EXPECT_EQ(map[1].kind, host::DriveKind::kFloppy);
  EXPECT_EQ(map[2].folder, "/srv/fd2");
  EXPECT_EQ(map[3].kind, host::DriveKind::kNone);
}

TEST(DriveMap, RejectsMalformedValuesWithAMessage) {
  for (const char* bad : {"A", "A:fixed:/x", "A=fixed", "A=fixed:", "A=tape:/x", "1=fixed:/x",
                          "Z=fixed:/x", "A=fixed:/x;A=floppy:/y"}) {
    host::DriveEntry map[host::kDriveLetters];
    std::string error;
    EXPECT_FALSE(host::ParseDriveMap(bad, map, error)) << bad;
    EXPECT_NE(error.find("MIRALOFT_DRIVES"), std::string::npos) << bad;
  }
}

using DriveTypeListTest = testsupport::ProgramStateTest;

TEST_F(DriveTypeListTest, FollowsTheMapAndEndsAtTheFirstGap) {
  testsupport::DriveSandbox sb("A=fixed B=floppy C=floppy D=fixed F=floppy");
  const unsigned char* list = pc98::DriveTypeList();
  // Fixed disks count up from 0x80 and floppies from 0x90, each kind on its own: A: 0x80, B: 0x90,
  // C: 0x91, D: 0x81.
  EXPECT_EQ(list[0], 0x80);
  EXPECT_EQ(list[1], 0x90);
  EXPECT_EQ(list[2], 0x91);
  EXPECT_EQ(list[3], 0x81);
  EXPECT_EQ(list[4], 0x00);  // E: is not mapped, so F: lies beyond the list

  EXPECT_EQ(pc98::DiskSense(0x90), 0x00);
  sb.RemoveDisk('B');
  // 0x60 answers for an emptied floppy drive as well as for numbers that belong to no drive.
  EXPECT_EQ(pc98::DiskSense(0x90), 0x60);
  EXPECT_EQ(pc98::DiskSense(0x91), 0x00);
  EXPECT_EQ(pc98::DiskSense(0x00), 0x60);
  EXPECT_EQ(pc98::DiskSense(0x95), 0x60);
}

}  // namespace

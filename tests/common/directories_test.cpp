/*
 * Runs the directory stack against sandbox drives: a push to another drive moves both the drive
 * and its directory, and a pop brings both back.
 */
#include "common/directories.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dos/dos_dir.h"
#include "support/drive_sandbox.h"
#include "support/program_state.h"

namespace {

using testsupport::DriveSandbox;

using Directories = testsupport::ProgramStateTest;

TEST_F(Directories, PushPopAndGoToDirectory) {
  DriveSandbox sb("A=fixed B=floppy D=fixed");
  std::filesystem::create_directories(sb.Folder('A') + "/WORK");
  std::filesystem::create_directories(sb.Folder('D') + "/DATA/SUB");
  GoToDirectory("A:\\WORK");
  ASSERT_EQ(dos::getdisk(), 0);

  PushDirectory("D:\\DATA\\SUB");
  char buf[64];
  // getdisk counts drives from 0, so D is 3; getcurdir counts from 1, with 0 for the current
  // drive.
  EXPECT_EQ(dos::getdisk(), 3);
  dos::getcurdir(0, buf);
  EXPECT_STREQ(buf, "DATA\\SUB");
  GoToDirectory("\\DATA");  // no drive letter: the current drive only
  dos::getcurdir(4, buf);
  EXPECT_STREQ(buf, "DATA");
  dos::getcurdir(1, buf);
  EXPECT_STREQ(buf, "WORK");

  PopDirectory();
  EXPECT_EQ(dos::getdisk(), 0);
  dos::getcurdir(0, buf);
  EXPECT_STREQ(buf, "WORK");
  // Unlike getcurdir's result, this keeps the leading backslash.
  EXPECT_STREQ(SavedDirectory, "\\WORK");
}

}  // namespace

/*
 * Checks how default options follow from the drive list and the start directory, and how the
 * archiver tables and the text field helpers behave. The first two tests set DriveTypeList,
 * StartDrive and StartDirectory, then call SetDefaultOptions and read the result from the shared
 * Options, so those three must be in place before the call. The helpers work on local buffers, so
 * their test needs no fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/program_state.h"
#include "options/archivers.h"
#include "options/options.h"
#include "support/program_state.h"

namespace {

// The tests point DriveTypeList at lists of their own; the reset gives the tests after
// them the host's list again.
using DefaultOptions = testsupport::ProgramStateTest;

TEST_F(DefaultOptions, ComeFromTheDriveTypeList) {
  struct Case {
    const char* name;
    // Zero ends a list and the position gives the letter: in {0x80, 0x81, 0x90, 0} A: becomes the
    // restore drive and C: a source, while B:, the second fixed disk, is neither.
    unsigned char list[7];
    const char* restore;
    std::vector<std::string> sources;
  } cases[] = {
      {"fixed then two floppies", {0x80, 0x90, 0x91, 0}, "A:", {"B:", "C:"}},
      {"two fixed disks", {0x80, 0x81, 0x90, 0}, "A:", {"C:"}},
      {"SASI and SCSI classes", {0x90, 0x20, 0xA0, 0}, "B:", {"A:"}},
      {"no fixed disk", {0x90, 0x91, 0}, "", {"A:", "B:"}},
      {"five removable drives", {0x90, 0x91, 0x92, 0x93, 0x70, 0x80, 0}, "F:", {"A:", "B:", "C:", "D:"}},
      {"empty list", {0}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveTypeList = c.list;
    StartDrive = 0;
    std::strcpy(StartDirectory, "\\");
    SetDefaultOptions();
    EXPECT_STREQ(Options.RestoreDrive, c.restore);
    // A wrong count must end the test here, before the loop reads entries that were not filled.
    ASSERT_EQ(Options.SourceDriveCount, static_cast<int>(c.sources.size()));
    for (size_t i = 0; i < c.sources.size(); ++i) EXPECT_EQ(Options.SourceDrives[i], c.sources[i]);
  }
}

TEST_F(DefaultOptions, OtherFieldsAndTheRiDirectory) {
  const unsigned char list[] = {0x80, 0x90, 0};
  DriveTypeList = list;
  Options.Archiver = PKUNZIP;
  Options.MenuMode = 0;
  std::strcpy(Options.KestovanCommand, "X");
  std::strcpy(Options.OptionFilePath, "Z:\\MIRALOFT.OPT");

  StartDrive = 0;
  std::strcpy(StartDirectory, "\\TOOLS");
  SetDefaultOptions();
  EXPECT_STREQ(Options.RIDirectory, "A:\\TOOLS\\");
  EXPECT_EQ(Options.Archiver, LHARC);
  EXPECT_EQ(Options.MenuMode, 1);
  EXPECT_STREQ(Options.WorkDirectory, "\\");
  EXPECT_STREQ(Options.KestovanCommand, "KESTOVAN");
  EXPECT_STREQ(Options.OptionFilePath, "Z:\\MIRALOFT.OPT");  // left alone

  StartDrive = 2;
  std::strcpy(StartDirectory, "\\");
  SetDefaultOptions();
  EXPECT_STREQ(Options.RIDirectory, "C:\\");
}

using ArchiverTables = testsupport::ProgramStateTest;

TEST_F(ArchiverTables, CustomEntryIsTheCustomArchiverText) {
  EXPECT_STREQ(ArchiverNames[PKUNPAK], "PKUNPAK");
  EXPECT_STREQ(ArchiverSwitches[PKUNZIP], "-x");
  EXPECT_STREQ(ArchiverSwitches[Custom], "");
  std::strcpy(Options.CustomArchiver, "LHA E");
  EXPECT_STREQ(ArchiverNames[Custom], "LHA E");
}

TEST(TextFields, CutAtACharacterBoundaryAndBackslashDoubleByteAware) {
  char field[6];
  // The limit of 5 leaves out the final zero: A, B and the two bytes of ソ make 4, and フ would need
  // bytes 5 and 6.
  EXPECT_FALSE(SetText(field, 5, "ABソフト"));  // ソ fits, フ would be cut in half
  EXPECT_STREQ(field, "ABソ");
  EXPECT_TRUE(SetText(field, 5, "ABC"));

  char dir[8] = "A:\\ソ";  // ends in the trail byte 0x5C, not in a backslash
  ASSERT_TRUE(AppendBackslash(dir, 7));
  EXPECT_STREQ(dir, "A:\\ソ\\");
  ASSERT_TRUE(AppendBackslash(dir, 7));
  EXPECT_STREQ(dir, "A:\\ソ\\");
  char full[4] = "A:X";
  EXPECT_FALSE(AppendBackslash(full, 3));
}

}  // namespace

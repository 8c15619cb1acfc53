// One reset of everything the program keeps between calls, for every test fixture.
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

// Puts the program's state back as a fresh test process has it: the console (no
// backend, start state, no cursor change pending; the screen's text on standard
// output), the program hook of the command interpreter, SIGINT, BreakFlag and
// Unattended, the cursor-key definitions (given back and no longer saved), the start
// and saved drive and directory, Options (every field as the program image holds it,
// then the defaults), the window stack, both index lists (no pools, no entries) and the
// restore index file name, the option lines and file-name line (none), the program's
// environment variables (MIRALOFT, MIRALOFT_PATH, MIRALOFT_DRIVES unset) and the host's
// current directory.
//
// The drive map is kept: it belongs to the DriveSandbox that installed it (which gives
// back the map it found when it ends). Every drive's current directory goes back to its
// root, the first mapped drive becomes current, and DriveTypeList is the host's list of
// that map, as the program sets it at start.
void ResetProgramState();

// The base of every fixture: the program's state reset before each test and after it,
// so that no test sees what another left. A fixture that overrides SetUp or TearDown
// calls these first and last.
class ProgramStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  void TearDown() override { ResetProgramState(); }
};

}  // namespace testsupport

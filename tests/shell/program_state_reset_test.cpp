// The reset every fixture runs: a piece of state it forgets is a piece one test can leave
// for the next.
#include "support/program_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "common/cursor_keys.h"
#include "common/directories.h"
#include "common/program_state.h"
#include "console/conio.h"
#include "console/pc98_keys.h"
#include "dos/dos_dir.h"
#include "dos/drive_map.h"
#include "dos/pc98_drives.h"
#include "index/backup_index.h"
#include "index/restore_index.h"
#include "options/options.h"
#include "programs/command.h"
#include "restore/restore_log.h"
#include "shell/option_load_save.h"
#include "shell/option_menu.h"
#include "support/console_headless.h"
#include "support/drive_sandbox.h"
#include "support/file_tree.h"
#include "ui/window_stack.h"

namespace {

using testsupport::DriveSandbox;
using ProgramStateReset = testsupport::ProgramStateTest;

// Raised only by CountRun. The hook check sets it to 0 before running a program, so a count above
// 0 afterwards means the hook survived the reset.
int hook_calls = 0;
void CountRun() { ++hook_calls; }

// The key's definition bytes up to the terminating zero, as a string that the checks can compare
// with a literal.
std::string Definition(int key) { return reinterpret_cast<const char*>(pc98::KeyDefinition(key)); }

// Drives count from 1 here (1 is A:), while setdisk, getdisk and host::Drive count from 0. A drive
// at its root gives an empty string, with no backslash.
std::string CurrentDirectoryOf(int drive) {
  char dir[129];
  dos::getcurdir(drive, dir);
  return dir;
}

// One named condition. It is evaluated in the loop at the end of the test, after the reset, so
// building the table reads none of the state.
struct Check {
  const char* what;
  std::function<bool()> holds;
};

// Works in three steps: change each piece of state, call the reset, then compare with the values
// of a fresh program. State added to the program needs both a change above the reset and a check
// below it; a check alone would pass even if the reset forgot that state.
TEST_F(ProgramStateReset, PutsBackEverythingATestCanLeaveChanged) {
  DriveSandbox sb("A=fixed B=floppy");
  std::filesystem::create_directories(sb.Folder('A') + "/WORK");
  std::filesystem::create_directories(sb.Folder('B') + "/DATA");
  // Exits with 0, so the hook check can tell a program that really ran from one that failed to
  // start.
  testsupport::WriteHostProgram(sb.Folder('A') + "/RUN.BAT", "#!/bin/sh\nexit 0\n");
  // Taken before anything changes, because the last check compares the host directory with it.
  const std::filesystem::path host_directory = std::filesystem::current_path();
  const auto text_info = [] {
    conio::text_info info;
    conio::gettextinfo(&info);
    return info;
  };

  // Everything changed, as a test may leave it.
  host::HeadlessConsole console;
  conio::SetBackend(&console);
  // The text below starts in this window's top left corner, column 3 of row 3. That is cell (3 -
  // 1) * 80 + (3 - 1) = 162, the one the blank-screen check reads.
  conio::window(3, 3, 20, 10);
  conio::textattr(4 | conio::kReverse);
  conio::cputs("LEFT BEHIND");
  conio::HideFunctionKeys();
  conio::HideCursorAtNextUpdate();
  dos::SetProgramHook(CountRun);
  std::signal(SIGINT, OnBreak);
  BreakFlag = 1;
  const unsigned char custom[20] = {'U', 'P', 0};
  // Changed before RemapCursorKeys, while the left key is changed after it. Putting back what was
  // defined just before the remap would leave "UP" on this key, but the check wants the start
  // value \x0B.
  pc98::SetKeyDefinition(pc98::kKeyUp, custom);
  RemapCursorKeys(1);
  const unsigned char left[20] = {'L', 0};
  pc98::SetKeyDefinition(pc98::kKeyLeft, left);
  // DOS keeps a current directory for each drive, so both are moved away from the root and the
  // reset has to return both, not just the current drive's.
  dos::chdir("A:\\WORK");
  dos::chdir("B:\\DATA");
  // An array on this function's stack: if DriveTypeList still pointed here after the test, the
  // next reader would follow a dangling pointer.
  const unsigned char list[] = {0x90, 0};
  DriveTypeList = list;
  StartDrive = 1;
  std::strcpy(StartDirectory, "\\DATA");
  PushDirectory("A:\\WORK");
  dos::setdisk(1);
  Options.Archiver = Custom;
  SetText(Options.CustomArchiver, kCustomArchiverMax, "LHA e");
  std::strcpy(Options.KestovanCommand, "OTHER");
  std::strcpy(Options.RestoreDrive, "B:\\OUT\\");
  // Slots 0 and 3 are filled and the count is 4. With A fixed and B a floppy, the reset must bring
  // this down to one source drive, B:, and choose A: for restoring.
  std::strcpy(Options.SourceDrives[0], "C:");
  std::strcpy(Options.SourceDrives[3], "F:");
  Options.SourceDriveCount = 4;
  std::strcpy(Options.WorkDirectory, "A:\\WORK\\");
  std::strcpy(Options.RIDirectory, "A:\\RI\\");
  Options.MenuMode = 0;
  std::strcpy(Options.OptionFilePath, "A:\\MY.OPT");
  // The number is kept so that a check can ask for this very window's record and find none.
  const WindowNo w = OpenWindow("W", 13, 5, 5, 30, 10, 7, nullptr);
  ASSERT_GE(w, 0);
  // One stack buffer serves as every pool and entry below. The reset has to drop these pointers
  // without freeing them, since none came from the heap.
  char pool[64] = "B0000012.LZH A:\\";
  BackupIndexList.DiskCount = 1;
  BackupIndexList.NamePool = pool;
  BackupIndexList.DirectoryPool = pool;
  BackupIndexList.DirectoryCounts[0] = 1;
  BackupIndexList.Directories[0][0] = pool;
  RestoreIndexList.EntryCount = 1;
  RestoreIndexList.Pool = pool;
  RestoreIndexList.Entries[0] = pool;
  std::strcpy(RestoreIndexFileName, "OLD.RI");
  // One failed directory and a stop, so the run's failure count, its stop flag and the exit status
  // all have something to forget.
  RecordDirectory("B0000012.LZH A:\\", DirectoryOutcome::kFailed, "left behind");
  RecordStop();
  OptionLines[0] = pool;
  FileNameLine = pool;
  ::setenv("MIRALOFT", "A:\\MY.OPT", 1);
  ::setenv("MIRALOFT_PATH", sb.root().c_str(), 1);
  ::setenv("MIRALOFT_DRIVES", "A=fixed:/nowhere", 1);
  // The host process's own directory, separate from the DOS directories changed above.
  std::filesystem::current_path(sb.root());

  // Called directly, so the result can be checked while the sandbox and the locals are still
  // alive.
  testsupport::ResetProgramState();

  // What a fresh test program has; the drive map stays the sandbox's.
  const Check checks[] = {
      {"console without backend", [] { return conio::CurrentBackend() == nullptr; }},
      {"screen blank", [] { return conio::ScreenCells()[2 * 80 + 2].ch == ' '; }},
      {"window the whole screen",
       [&] {
         const conio::text_info info = text_info();
         return info.winleft == 1 && info.wintop == 1 && info.winright == 80 && info.winbottom == 25;
       }},
      {"normal attribute", [&] { return text_info().attribute == conio::kNormalAttribute; }},
      {"function-key row shown", [] { return conio::FunctionKeysShown(); }},
      {"cursor shown, no hiding pending",
       [] {
         // Hiding was requested for the next update, so an update has to happen first: a request
         // that outlived the reset would take effect here and fail the check.
         conio::Present();
         return conio::CursorVisible();
       }},
      {"no program hook",
       [] {
         hook_calls = 0;
         return dos::system("A:\\RUN.BAT") == 0 && hook_calls == 0;
       }},
      {"SIGINT default",
       [] {
         // With a null new action, sigaction only reads the handler and leaves it in place.
         struct sigaction action {};
         sigaction(SIGINT, nullptr, &action);
         return action.sa_handler == SIG_DFL;
       }},
      {"break flag clear", [] { return BreakFlag == 0; }},
      {"cursor up as at start", [] { return Definition(pc98::kKeyUp) == "\x0B"; }},
      {"cursor left as at start", [] { return Definition(pc98::kKeyLeft) == "\x08"; }},
      {"cursor right as at start", [] { return Definition(pc98::kKeyRight) == "\x0C"; }},
      {"cursor down as at start", [] { return Definition(pc98::kKeyDown) == "\x0A"; }},
      {"no saved key definitions",
       [] {
         for (unsigned char* saved : SavedKeyDefinitions)
           if (saved) return false;
         return true;
       }},
      {"drive map kept",
       [&] { return host::Drive(0).folder == sb.Folder('A') && host::Drive(1).kind == host::DriveKind::kFloppy; }},
      {"first drive current", [] { return dos::getdisk() == 0; }},
      {"every drive at its root", [] { return CurrentDirectoryOf(1).empty() && CurrentDirectoryOf(2).empty(); }},
      {"drive-type list of the host", [] { return DriveTypeList == pc98::DriveTypeList(); }},
      {"start drive and directory", [] { return StartDrive == 0 && std::strcmp(StartDirectory, "\\") == 0; }},
      {"saved drive and directory", [] { return SavedDrive == 0 && std::strcmp(SavedDirectory, "\\") == 0; }},
      {"archiver LHARC", [] { return Options.Archiver == LHARC; }},
      {"custom archiver blank", [] { return std::strcmp(Options.CustomArchiver, "                    ") == 0; }},
      {"companion command", [] { return std::strcmp(Options.KestovanCommand, "KESTOVAN") == 0; }},
      {"restore drive from the map", [] { return std::strcmp(Options.RestoreDrive, "A:") == 0; }},
      {"source drives from the map",
       [] { return Options.SourceDriveCount == 1 && std::strcmp(Options.SourceDrives[0], "B:") == 0; }},
      {"work directory", [] { return std::strcmp(Options.WorkDirectory, "\\") == 0; }},
      {"RI directory", [] { return std::strcmp(Options.RIDirectory, "A:\\") == 0; }},
      {"menu mode", [] { return Options.MenuMode == 1; }},
      {"no option file", [] { return Options.OptionFilePath[0] == '\0'; }},
      {"window stack empty", [w] { return WindowCount == 0 && CurrentWindow == -1 && !WindowRecordOf(w); }},
      {"backup index empty, no pools",
       [] {
         return BackupIndexList.DiskCount == 0 && !BackupIndexList.NamePool && !BackupIndexList.DirectoryPool &&
                BackupIndexList.DirectoryCounts[0] == 0 && !BackupIndexList.Directories[0][0];
       }},
      {"restore index empty, no pool",
       [] { return RestoreIndexList.EntryCount == 0 && !RestoreIndexList.Pool && !RestoreIndexList.Entries[0]; }},
      {"no restore index file name", [] { return RestoreIndexFileName[0] == '\0'; }},
      {"restore run forgotten",
       [] { return !RestoreRun.Any && RestoreRun.Failed == 0 && !RestoreRun.Stopped && RestoreExitStatus() == 0; }},
      {"no option lines", [] { return !OptionLines[0] && !FileNameLine; }},
      {"environment",
       [] { return !std::getenv("MIRALOFT") && !std::getenv("MIRALOFT_PATH") && !std::getenv("MIRALOFT_DRIVES"); }},
      {"host directory", [&] { return std::filesystem::current_path() == host_directory; }},
  };
  // The checks run in table order, and one that fails is reported by name without stopping the
  // rest.
  for (const Check& check : checks) EXPECT_TRUE(check.holds()) << check.what;
}

// Nests two sandboxes that disagree on both drives, so the end of the inner one has to restore a
// changed kind for A and remove B.
TEST_F(ProgramStateReset, ADriveSandboxGivesBackTheMapItFound) {
  DriveSandbox outer("A=fixed");
  {
    DriveSandbox inner("A=floppy B=floppy");
    // Shows that the inner map really took effect; without it the checks below could pass on a
    // sandbox that changed nothing.
    ASSERT_EQ(host::Drive(1).kind, host::DriveKind::kFloppy);
  }
  EXPECT_EQ(host::Drive(0).kind, host::DriveKind::kFixed);
  EXPECT_EQ(host::Drive(0).folder, outer.Folder('A'));
  // The outer map has no B, so the inner floppy must be gone and not just left behind.
  EXPECT_EQ(host::Drive(1).kind, host::DriveKind::kNone);
  EXPECT_EQ(host::Drive(host::kHomeDrive).folder, outer.root() + "/Z");
}

}  // namespace

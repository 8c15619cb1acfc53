/*
 * Runs start-up, shut-down, the break handler, the cursor-key remapping and the fatal exit, and
 * compares the globals, the current directory and the console before and after. The state lives in
 * globals that outlast a call, so tests first put in values that the routine has to replace.
 * Start-up and shut-down work as a pair: the second gives back the directory, the key definitions
 * and the function-key row that the first took over. The settings test does the first half of this
 * with no console at all, and the fatal exit runs in a process of its own.
 */
#include "common/program_state.h"
#include "common/cursor_keys.h"
#include "shell/lifecycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "console/conio.h"
#include "dos/dos_dir.h"
#include "console/pc98_keys.h"
#include "dos/pc98_drives.h"
#include "text/sjis.h"
#include "console/stdout.h"
#include "index/backup_index.h"
#include "index/restore_index.h"
#include "shell/option_load_save.h"
#include "shell/option_menu.h"
#include "options/options.h"
#include "support/drive_sandbox.h"
#include "support/program_state.h"
#include "ui/ui_fixture.h"
#include "ui/window_stack.h"

namespace {

using testsupport::CurrentDirectory;
using testsupport::DriveSandbox;
using ui_test::UiTest;

// Copies the definition up to its first NUL, so the result stays as it was when the key is
// redefined later. An FFh byte is kept as part of the string.
std::string Definition(int key) { return reinterpret_cast<const char*>(pc98::KeyDefinition(key)); }

// The start-up allocations are made once in a run; tests that start up more than once
// give them back in between.
void FreeBuffers() {
  // The loop covers the whole array, including the null entry that ends the list; delete[] on a
  // null pointer does nothing.
  for (char*& line : OptionLines) {
    delete[] line;
    // A null pointer makes a second call harmless, and lets the next round's check for an
    // allocated buffer fail if start-up did not allocate it again.
    line = nullptr;
  }
  // The list holds the addresses of the global pointers, not their values, so that the null below
  // reaches the globals themselves.
  for (char** pool : {&FileNameLine, &RestoreIndexList.Pool, &BackupIndexList.DirectoryPool,
                      &BackupIndexList.NamePool}) {
    delete[] *pool;
    *pool = nullptr;
  }
}

// The expected standard output of text: UTF-8 in a UTF-8 locale, else the bytes.
std::string OnStdout(const char* cp932) { return host::LocaleIsUtf8() ? sjis::ToUtf8(cp932) : cp932; }

// Registered with atexit, so it runs after FatalError has called for the exit and reports what was
// put back by then. It writes to standard error because a death test matches only that stream. Its
// leading newline is the second of the two in the expected text.
void ReportDirectoryAtExit() {
  std::fprintf(stderr, "\nat exit: %s, function keys %s\n", CurrentDirectory().c_str(),
               conio::FunctionKeysShown() ? "shown" : "hidden");
}

using FatalErrorDeathTest = testsupport::ProgramStateTest;

TEST_F(FatalErrorDeathTest, MessageGoesToStandardOutputAndTheProgramEndsWithStatusOne) {
  DriveSandbox sb("A=fixed B=floppy");
  std::filesystem::create_directories(sb.Folder('B') + "/SUB");
  // Drive 1 is B:, counted from A: as 0. The current directory is then moved to A:\, so the report
  // can name B:\SUB only if FatalError went back there.
  StartDrive = 1;
  std::strcpy(StartDirectory, "\\SUB");
  dos::chdir("A:\\");
  const char* message = "内部エラー(MainMenu)";
  // The block runs in a child process: the redirected descriptor, the exit handler and the hidden
  // function keys do not reach the tests that follow.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);  // so that the message can be matched
        conio::HideFunctionKeys();
        std::atexit(ReportDirectoryAtExit);
        FatalError(message);
      },
      testing::ExitedWithCode(1),
      testing::HasSubstr(OnStdout(message) + "\n\nat exit: B:\\SUB, function keys shown\n"));
}

using LifecycleTest = UiTest;

TEST_F(LifecycleTest, BreakSetsTheFlagStaysInForceAndHidesTheCursorAtTheNextUpdate) {
  BreakFlag = 0;
  // Installed by hand, since this test does not go through StartUp.
  std::signal(SIGINT, OnBreak);
  conio::_setcursortype(1);
  // Read after the cursor is switched on, so that a difference later can come only from the
  // handler.
  const unsigned revision = conio::Revision();
  std::raise(SIGINT);
  EXPECT_EQ(BreakFlag, 1);
  // The handler itself leaves the console alone.
  EXPECT_TRUE(conio::CursorVisible());
  EXPECT_EQ(conio::Revision(), revision);
  // The handler leaves only a request behind; the cursor disappears when the next update carries
  // it out.
  conio::Present();
  EXPECT_FALSE(conio::CursorVisible());

  BreakFlag = 0;
  std::raise(SIGINT);  // a second break reaches the handler again
  EXPECT_EQ(BreakFlag, 1);
  // With a null new action, sigaction only reads the current one. It shows that the handler was
  // not reset to the default by the two signals it has taken.
  struct sigaction action {};
  sigaction(SIGINT, nullptr, &action);
  EXPECT_EQ(action.sa_handler, &OnBreak);
}

TEST_F(LifecycleTest, CursorKeysSendTheDigitsWhileRemappedAndGetTheirDefinitionsBack) {
  struct KeyCase {
    int key;
    host::HeadlessConsole::Key named;
    const char* remapped;  // the definition while remapped: the digit, then FFh
  };
  // The order matters for the first entry: slot 0 of SavedKeyDefinitions is checked below against
  // the definition of the up key.
  const KeyCase keys[] = {
      {pc98::kKeyUp, host::HeadlessConsole::Key::kUp, "8\xFF"},
      {pc98::kKeyLeft, host::HeadlessConsole::Key::kLeft, "4\xFF"},
      {pc98::kKeyRight, host::HeadlessConsole::Key::kRight, "6\xFF"},
      {pc98::kKeyDown, host::HeadlessConsole::Key::kDown, "2\xFF"},
  };
  // A definition of the test's own, set before the old ones are noted. Giving back a built-in
  // default instead of the saved bytes would therefore be noticed.
  const unsigned char custom[20] = {'U', 'P', 0};
  pc98::SetKeyDefinition(pc98::kKeyUp, custom);
  std::string before[4];
  for (int i = 0; i < 4; ++i) before[i] = Definition(keys[i].key);

  RemapCursorKeys(1);
  ASSERT_NE(SavedKeyDefinitions[0], nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(SavedKeyDefinitions[0]), "UP");
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.remapped);
    EXPECT_EQ(Definition(k.key), k.remapped);
    // The key is pressed by its name and read through its definition: kUp arrives from getch as
    // the character '8'.
    console.PushKey(k.named);
    EXPECT_EQ(conio::getch(), k.remapped[0]);
  }

  RemapCursorKeys(0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Definition(keys[i].key), before[i]) << keys[i].remapped;
  // The slots are null again once the definitions are back, so nothing is left over from this
  // remapping.
  for (unsigned char* saved : SavedKeyDefinitions) EXPECT_EQ(saved, nullptr);
}

// The settings alone, with no terminal and no console backend: the options come from
// the command line, the work directory is current, and the console, the cursor keys and
// the window stack are as they were.
using StartUpSettingsTest = testsupport::ProgramStateTest;

TEST_F(StartUpSettingsTest, SetsTheOptionsWithoutTouchingTheConsole) {
  DriveSandbox sb("A=fixed B=floppy C=floppy");
  std::filesystem::create_directories(sb.Folder('A') + "/WORK");
  ASSERT_EQ(conio::CurrentBackend(), nullptr);
  const unsigned revision = conio::Revision();
  const bool keys_shown = conio::FunctionKeysShown();
  const std::string up = Definition(pc98::kKeyUp);
  // A leftover count, so that the 0 expected below has to come from StartUpSettings.
  WindowCount = 3;

  // The drive words C:, B:, A: end up as the sources B: and C:, not in the order typed, and the
  // restore drive A:\. The work directory gains its closing backslash, and the option file takes
  // the program's path with .OPT in place of .EXE.
  std::string words[] = {"Z:\\MIRALOFT.EXE", "-Z", "-WA:\\WORK", "C:", "B:", "A:"};
  // One element more than there are words, all null at first, so the array ends with a null
  // pointer as main's argv does. The pointers lead into words, which must outlive the call.
  char* argv[std::size(words) + 1] = {};
  for (size_t i = 0; i < std::size(words); ++i) argv[i] = words[i].data();
  StartUpSettings(static_cast<int16_t>(std::size(words)), argv);

  EXPECT_EQ(Options.Archiver, PKUNZIP);
  EXPECT_EQ(Options.MenuMode, 0);
  ASSERT_EQ(Options.SourceDriveCount, 2);
  EXPECT_STREQ(Options.SourceDrives[0], "B:");
  EXPECT_STREQ(Options.SourceDrives[1], "C:");
  EXPECT_STREQ(Options.RestoreDrive, "A:\\");
  EXPECT_STREQ(Options.WorkDirectory, "A:\\WORK\\");
  EXPECT_STREQ(Options.OptionFilePath, "Z:\\MIRALOFT.OPT");
  EXPECT_EQ(CurrentDirectory(), "A:\\WORK");
  struct sigaction action {};
  sigaction(SIGINT, nullptr, &action);
  EXPECT_EQ(action.sa_handler, &OnBreak);

  EXPECT_EQ(conio::Revision(), revision);
  EXPECT_EQ(conio::FunctionKeysShown(), keys_shown);
  EXPECT_EQ(Definition(pc98::kKeyUp), up);
  EXPECT_EQ(SavedKeyDefinitions[0], nullptr);
  EXPECT_EQ(WindowCount, 0);  // emptied with the lists, never drawn
  FreeBuffers();
}

// A property of the program's state, checked by name.
struct Check {
  // Printed when the check fails, since the condition itself would say nothing useful.
  const char* what;
  // Evaluated at each call, not when the table is built, so one table serves all the rounds of the
  // loop.
  std::function<bool()> holds;
};

// One way to start the program: the first four fields say how it is started, the last three what
// start-up has to derive from that.
struct StartCase {
  const char* drives;     // the drive map
  char drive;             // where the program is started
  const char* directory;  // below the drive's root, "" for the root
  const char* program;    // argument 0
  const char* start_directory;
  const char* restore_drive;
  const char* option_file;
};

TEST_F(LifecycleTest, StartUpPreparesEverythingAndShutDownGivesItBack) {
  const StartCase cases[] = {
      {"A=fixed B=floppy", 'B', "SUB\\DEEP", "Z:\\MIRALOFT.EXE", "\\SUB\\DEEP", "A:\\", "Z:\\MIRALOFT.OPT"},
      {"A=fixed B=floppy", 'A', "", "A:\\BIN\\MIRALOFT.EXE", "\\", "A:\\", "A:\\BIN\\MIRALOFT.OPT"},
      {"A=floppy B=fixed", 'B', "WORK", "AB", "\\WORK", "B:\\", ""},
      {"B=floppy", 'B', "", "Z:\\MIRALOFT.EXE", "\\", "\\", "Z:\\MIRALOFT.OPT"},  // no fixed disk
  };
  // Wherever the program starts, start-up leaves these.
  const auto text_info = [] {
    conio::text_info info;
    conio::gettextinfo(&info);
    return info;
  };
  const Check after_start_up[] = {
      {"break flag cleared", [] { return BreakFlag == 0; }},
      {"break handler installed",
       [] {
         struct sigaction action {};
         sigaction(SIGINT, nullptr, &action);
         return action.sa_handler == &OnBreak;
       }},
      {"cursor up sends 8", [] { return Definition(pc98::kKeyUp) == "8\xFF"; }},
      {"work directory \\", [] { return std::strcmp(Options.WorkDirectory, "\\") == 0; }},
      {"menu mode", [] { return Options.MenuMode == 1; }},
      {"option lines allocated",
       [] {
         // The array has one entry more than there are lines; that last one must stay null as the
         // end of the list.
         for (int i = 0; i < kOptionLineCount; ++i)
           if (!OptionLines[i]) return false;
         return OptionLines[kOptionLineCount] == nullptr;
       }},
      {"file-name line allocated", [] { return FileNameLine != nullptr; }},
      {"restore index pool allocated", [] { return RestoreIndexList.Pool != nullptr; }},
      {"backup index pools allocated",
       [] { return BackupIndexList.DirectoryPool != nullptr && BackupIndexList.NamePool != nullptr; }},
      {"backup index emptied", [] { return BackupIndexList.DiskCount == 0; }},
      {"restore index emptied", [] { return RestoreIndexList.EntryCount == 0; }},
      {"restore index file name emptied", [] { return RestoreIndexFileName[0] == '\0'; }},
      {"drive-type list of the host", [] { return DriveTypeList == pc98::DriveTypeList(); }},
      {"function-key row hidden", [] { return !conio::FunctionKeysShown(); }},
      {"cursor hidden", [] { return !conio::CursorVisible(); }},
      {"no window open", [] { return WindowCount == 0 && CurrentWindow == -1; }},
      {"title line shown", [this] { return Shows(13, 1, TitleLine); }},
      {"title line yellow in reverse",
       [this] { return AllAttr(13, 1, ui_test::Length(TitleLine), 14 | conio::kReverse); }},
      {"attribute left white", [&] { return text_info().attribute == 15; }},
  };
  // The title line stood at column 13 of row 1, so blanks there show that the screen was cleared.
  // The window ends at row 24 because the function keys take row 25.
  const Check after_shut_down[] = {
      {"function-key row shown", [] { return conio::FunctionKeysShown(); }},
      {"screen cleared", [this] { return Shows(13, 1, "      "); }},
      {"window above the function-key row", [&] { return text_info().winbottom == 24; }},
  };

  for (const StartCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.drives << ", started in " << c.drive << ":\\" << c.directory);
    DriveSandbox sb(c.drives);
    std::string host_dir = c.directory;
    // The drive folders are host folders, so SUB\DEEP is created as SUB/DEEP.
    for (char& ch : host_dir)
      if (ch == '\\') ch = '/';
    std::filesystem::create_directories(sb.Folder(c.drive) + "/" + host_dir);
    // setdisk counts from A: as 0, so 'B' gives 1. It has to come before chdir, whose path names
    // no drive and so applies to the current one.
    dos::setdisk(c.drive - 'A');
    ASSERT_EQ(dos::chdir((std::string("\\") + c.directory).c_str()), 0);
    const std::string started = CurrentDirectory();
    // From here to the call the state is made the opposite of what start-up should leave: row
    // shown, lists filled, old file name, break flag set. Without this a later round could pass on
    // what an earlier one left.
    conio::ShowFunctionKeys();
    // Noted before StartUp remaps the key, for the comparison after ShutDown.
    const std::string up = Definition(pc98::kKeyUp);
    BackupIndexList.DiskCount = 3;
    RestoreIndexList.EntryCount = 2;
    std::strcpy(RestoreIndexFileName, "OLD.RI");
    BreakFlag = 1;

    std::string program = c.program;
    char* argv[] = {program.data(), nullptr};
    StartUp(1, argv);

    EXPECT_EQ(StartDrive, c.drive - 'A');
    EXPECT_STREQ(StartDirectory, c.start_directory);
    EXPECT_STREQ(Options.OptionFilePath, c.option_file);
    EXPECT_STREQ(Options.RestoreDrive, c.restore_drive);
    // The work directory is current: the root of the start drive.
    EXPECT_EQ(CurrentDirectory(), std::string(1, c.drive) + ":\\");
    for (const Check& check : after_start_up) EXPECT_TRUE(check.holds()) << check.what << "\n" << Screen();

    ShutDown();
    // Start-up had moved to the root of the start drive; a program started in B:\SUB\DEEP must end
    // there again.
    EXPECT_EQ(CurrentDirectory(), started);
    EXPECT_EQ(Definition(pc98::kKeyUp), up);
    for (const Check& check : after_shut_down) EXPECT_TRUE(check.holds()) << check.what << "\n" << Screen();
    // Comes after the last check of the round and before the next StartUp, which allocates the
    // buffers anew.
    FreeBuffers();
  }
}

}  // namespace

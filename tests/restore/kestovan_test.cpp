/*
 * Runs DoKestovan on a scripted console, with a shell script standing in for the companion
 * program. A test queues its keys with Type and its screen checks with Then before it calls Run,
 * which plays them and checks that the screen came back. The outcome is read from two places: the
 * hook notes in at_run how the console looked when the program started, and the script writes what
 * it was given to record_. When nothing was started, at_run.runs stays 0 and record_ does not
 * exist.
 */
#include "restore/kestovan.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "programs/command.h"
#include "options/options.h"
#include "common/program_state.h"
#include "support/drive_sandbox.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"
#include "ui/ui_fixture.h"
#include "ui/window_stack.h"

namespace {

using testsupport::HostExists;
using testsupport::ReadHostFile;
using testsupport::WriteHostProgram;

// What the console looked like when the companion program was started.
struct AtRun {
  int runs = 0;
  bool keys_shown = false;
  conio::text_info window = {};
  bool screen_blank = false;
} at_run;

void RecordConsole() {
  ++at_run.runs;
  at_run.keys_shown = conio::FunctionKeysShown();
  conio::gettextinfo(&at_run.window);
  at_run.screen_blank = true;
  const conio::Cell* cells = conio::ScreenCells();
  // The last row is left out, because the function keys shown there would count as text. A single
  // cell that is not a space clears the flag.
  for (int i = 0; i < conio::kScreenWidth * (conio::kScreenHeight - 1); ++i)
    if (cells[i].ch != ' ') at_run.screen_blank = false;
}

// A companion program on MIRALOFT_PATH that writes its folder and its arguments, one a
// line, and a window open as the main menu's would be.
class KestovanTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    record_ = programs_.path().string() + "/args.txt";
    // printf repeats its format for each argument, so the folder and every argument get a line of
    // their own; the > drops what an earlier run wrote.
    WriteHostProgram(programs_.path() / "kestovan",
                     "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"" + record_ + "\"\n");
    ::setenv("MIRALOFT_PATH", programs_.path().c_str(), 1);
    std::strcpy(Options.KestovanCommand, "KESTOVAN");
    // at_run is a global shared by the tests, so the count of an earlier one must not carry over.
    at_run = AtRun{};
    dos::SetProgramHook(RecordConsole);
    RedrawScreen();
    menu_ = OpenWindow("MENU", 13, 20, 3, 61, 13, 7, DefaultHelpLine);
    SaveWindow(menu_);
  }
  void Run() {
    ASSERT_TRUE(RunScripted(DoKestovan));
    EXPECT_EQ(console.KeysLeft(), 0u);
    // The screen is back: title row, the menu window, the function-key row hidden.
    EXPECT_EQ(WindowCount, 1);
    // Columns count from 1: a title of 20 bytes would start at (80 - 20) / 2 + 1 = 31.
    EXPECT_TRUE(Shows((80 - static_cast<int>(std::strlen(TitleLine))) / 2 + 1, 1, TitleLine)) << Screen();
    EXPECT_TRUE(Shows(39, 3, "MENU")) << Screen();
    EXPECT_FALSE(conio::FunctionKeysShown());
  }
  std::string Host(char letter) const { return std::filesystem::weakly_canonical(drives_.Folder(letter)).string(); }

  testsupport::DriveSandbox drives_{"A=fixed B=floppy"};
  testsupport::TempDir programs_;
  std::string record_;
  WindowNo menu_ = -1;
};

TEST_F(KestovanTest, TheConfirmedCommandLineRunsOnRowsOneTo24WithTheFunctionKeys) {
  for (const bool shown_before : {false, true}) {
    SCOPED_TRACE(shown_before ? "function-key row shown before" : "hidden before");
    at_run = AtRun{};
    // Otherwise the second pass could succeed on the record the first one left.
    std::filesystem::remove(record_);
    if (shown_before) conio::ShowFunctionKeys();
    Type("A:\r");
    Then([&] {
      EXPECT_TRUE(ScreenHas("ＫＥＳＴＯＶＡＮを")) << Screen();
      EXPECT_TRUE(ScreenHas(" KESTOVAN A: ")) << Screen();
      EXPECT_TRUE(ScreenHas("で起動します。")) << Screen();
      EXPECT_TRUE(ScreenHas("エスケープキー(ESC)で中止します。")) << Screen();
      EXPECT_TRUE(ScreenHas("注意！！")) << Screen();
    });
    Type("Y");
    Run();
    // The first line is the current folder, the second the typed A: turned into a host path, so
    // the same text is expected twice.
    EXPECT_EQ(ReadHostFile(record_), Host('A') + "\n" + Host('A') + "\n");
    EXPECT_EQ(at_run.runs, 1);
    EXPECT_TRUE(at_run.keys_shown);
    EXPECT_EQ(at_run.window.winleft, 1);
    EXPECT_EQ(at_run.window.wintop, 1);
    EXPECT_EQ(at_run.window.winright, 80);
    EXPECT_EQ(at_run.window.winbottom, 24);
    EXPECT_TRUE(at_run.screen_blank);
  }
}

TEST_F(KestovanTest, NAtTheBoxBringsBackAnEmptyInputLine) {
  Type("A:\r");
  Type("N");
  Then([&] {
    EXPECT_TRUE(console.RowText(22).find("起動オプション／引数の入力") != std::string::npos) << Screen();
    // Offset 10 is column 11: the A: typed before must be gone from all 60 columns of the field.
    EXPECT_EQ(console.RowText(23).substr(10, 60), std::string(60, ' ')) << Screen();
  });
  Type("B: -x\r");
  Then([&] { EXPECT_TRUE(ScreenHas(" KESTOVAN B: -x ")) << Screen(); });
  Type("\r");  // RETURN answers yes
  Run();
  EXPECT_EQ(ReadHostFile(record_), Host('A') + "\n" + Host('B') + "\n-x\n");
}

TEST_F(KestovanTest, NothingRunsWithoutTypedTextOrAfterEsc) {
  // In turn: RETURN on an empty line, ESC while typing, and ESC at the confirmation box.
  const char* scripts[] = {"\r", "A:\x1b", "A:\r\x1b"};
  for (const char* keys : scripts) {
    SCOPED_TRACE(testing::PrintToString(keys));
    Type(keys);
    Run();
    EXPECT_EQ(at_run.runs, 0);
    EXPECT_FALSE(HostExists(record_));
  }
}

TEST_F(KestovanTest, ACommandLineTooLongForTheInterpreterIsShownWholeButNotRun) {
  const std::string typed = "A:" + std::string(120, 'x');  // "KESTOVAN " + 122: 131 bytes
  Type(typed + "\r");
  Then([&] {
    const std::string command = "KESTOVAN " + typed;
    EXPECT_TRUE(ScreenHas(command.substr(0, 78))) << Screen();
    // The box breaks the command after 78 bytes, which leaves 131 - 78 = 53 for the next row.
    EXPECT_TRUE(ScreenHas(" " + command.substr(78) + " ")) << Screen();
  });
  Type("Y");
  Run();
  // Run has checked that the Y was read, so the box was answered and the program still did not
  // start.
  EXPECT_EQ(at_run.runs, 0);
  EXPECT_FALSE(HostExists(record_));
}

TEST_F(KestovanTest, TheCommandSettingNamesTheProgram) {
  WriteHostProgram(programs_.path() / "other.bat",
                   "#!/bin/sh\nprintf '%s\\n' other \"$@\" > \"" + record_ + "\"\n");
  std::strcpy(Options.KestovanCommand, "OTHER");
  Type("-q\rY");
  Run();
  EXPECT_EQ(ReadHostFile(record_), "other\n-q\n");
}

}  // namespace

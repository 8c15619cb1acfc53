// The screen fixture with the settings as start-up leaves them on a drive map of
// temporary folders, and the start-up buffers of the option menu.
#pragma once

#include <cstring>

#include "dos/dos_dir.h"
#include "index/backup_index.h"
#include "index/restore_index.h"
#include "shell/option_load_save.h"
#include "shell/option_menu.h"
#include "options/options.h"
#include "common/program_state.h"
#include "support/drive_sandbox.h"
#include "ui/ui_fixture.h"

namespace option_test {

class OptionMenuTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    ui_test::UiTest::SetUp();
    for (int i = 0; i < kOptionLineCount; ++i) OptionLines[i] = lines_[i];
    OptionLines[kOptionLineCount] = nullptr;
    FileNameLine = file_name_line_;
    StartIn("\\");
  }

  // The settings as start-up leaves them when started in directory dir of drive A:.
  void StartIn(const char* dir) {
    StartDrive = 0;
    std::strcpy(StartDirectory, dir);
    SetDefaultOptions();
    std::strcpy(Options.OptionFilePath, "Z:\\MIRALOFT.OPT");
    AppendBackslash(Options.RestoreDrive, kPathMax);
    AppendBackslash(Options.WorkDirectory, kPathMax);
    dos::setdisk(0);
    dos::chdir(dir);
  }

  // Keys that move the bar from item from to item to (1-based) and choose it.
  void Choose(int from, int to) {
    for (int i = from; i < to; ++i) console.PushKey('2');
    console.PushKey('\r');
  }

  testsupport::DriveSandbox drives_{"A=fixed B=floppy C=floppy"};

 private:
  char lines_[kOptionLineCount][kOptionLineSize] = {};
  char file_name_line_[kFileNameLineSize] = {};
};

}  // namespace option_test

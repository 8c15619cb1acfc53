// A restore on a scripted console: drive A: fixed (restore drive, work directory
// A:\WORK\), B: and C: floppy drives as source drives, and stand-in archivers found
// first on MIRALOFT_PATH that record what they were run with.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/conio.h"
#include "index/backup_index.h"
#include "options/options.h"
#include "common/program_state.h"
#include "common/directories.h"
#include "support/console_fixture.h"
#include "support/drive_sandbox.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"
#include "support/utf8.h"
#include "ui/window_stack.h"

namespace restore_test {

using Key = host::HeadlessConsole::Key;
using testsupport::U8;

// One run of a stand-in archiver.
struct ArchiverRun {
  std::string program;  // the name it was run by
  std::string folder;   // its current folder (host path)
  std::string args;     // its arguments, host paths for DOS paths
};

// The scripted console of these tests: keyboard polls (which the restore makes to let
// a Ctrl-C through) neither take keys nor run the script's actions, so that an action
// runs at the prompt it is written for; they are counted and can run on_poll instead.
class ScriptedKeys : public host::HeadlessConsole {
 public:
  bool KeyWaiting() override {
    ++polls;
    if (on_poll) on_poll();
    return false;
  }
  int polls = 0;
  std::function<void()> on_poll;
};

class RestoreTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    UseConsole(keys);
    Options.Archiver = LHARC;
    std::strcpy(Options.RestoreDrive, "A:\\");
    std::strcpy(Options.WorkDirectory, "A:\\WORK\\");
    std::strcpy(Options.SourceDrives[0], "B:");
    std::strcpy(Options.SourceDrives[1], "C:");
    Options.SourceDriveCount = 2;
    std::filesystem::create_directories(sb.Folder('A') + "/WORK");
    GoToDirectory("A:\\WORK");
    BackupIndexList.NamePool = name_pool_;
    BackupIndexList.DirectoryPool = directory_pool_;

    // Each stand-in copies its archive (the second argument) into its current folder
    // as ARCHIVE.BIN, sends the program a Ctrl-C when told, exits with status 3
    // when its archive's name is listed in tools/fail, and says it kept the files
    // listed in tools/kept (status 5), noting the MIRALOFT_OVERWRITE it was given.
    for (const char* name : {"LHARC", "LARC", "PKUNPAK", "PKUNZIP", "LHA"}) {
      const std::string path = tools_.path().string() + "/" + name;
      testsupport::WriteHostProgram(
          path, "#!/bin/sh\n"
                "t='" + tools_.path().string() + "'\n"
                "printf '%s|%s|%s\\n' \"$(basename \"$0\")\" \"$(pwd -P)\" \"$*\" >> \"$t/log\"\n"
                "[ -n \"$2\" ] && cp \"$2\" ./ARCHIVE.BIN\n"
                "[ -f \"$t/break\" ] && kill -INT $PPID\n"
                "[ -n \"$2\" ] && grep -qx \"$(basename \"$2\")\" \"$t/fail\" 2>/dev/null && exit 3\n"
                "printf '%s\\n' \"${MIRALOFT_OVERWRITE-unset}\" >> \"$t/overwrite\"\n"
                "[ -f \"$t/kept\" ] && cat \"$t/kept\" >> \"$MIRALOFT_KEPT_LIST\" && exit 5\n"
                "exit 0\n");
    }
    setenv("MIRALOFT_PATH", tools_.path().c_str(), 1);
    std::signal(SIGINT, OnBreak);
  }

  // The runs of the stand-in archivers so far.
  std::vector<ArchiverRun> Runs() const {
    std::vector<ArchiverRun> runs;
    std::istringstream in(testsupport::ReadHostFile(tools_.path().string() + "/log"));
    for (std::string line; std::getline(in, line);) {
      const size_t a = line.find('|');
      const size_t b = line.find('|', a + 1);
      runs.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return runs;
  }
  // Makes the stand-ins fail on these archive names (host names), or succeed again.
  void FailOn(const std::string& names) const { testsupport::WriteHostFile(tools_.path().string() + "/fail", names); }
  // Makes the stand-ins keep these files (list lines: paths relative to the target).
  void KeepFiles(const std::string& lines) const { testsupport::WriteHostFile(tools_.path().string() + "/kept", lines); }
  // The MIRALOFT_OVERWRITE of each run so far, one a line ("unset" for none).
  std::string OverwriteSeen() const { return testsupport::ReadHostFile(tools_.path().string() + "/overwrite"); }
  void BreakWhileRunning(bool on) const {
    if (on) {
      testsupport::WriteHostFile(tools_.path().string() + "/break", "");
    } else {
      std::filesystem::remove(tools_.path().string() + "/break");
    }
  }
  // The canonical host folder of a path below a drive's folder.
  std::string HostFolder(char letter, const std::string& relative = "") const {
    return std::filesystem::canonical(sb.Folder(letter) + "/" + relative).string();
  }
  bool ScreenShows(std::u8string_view text) const { return keys.ScreenUtf8().find(U8(text)) != std::string::npos; }

  testsupport::DriveSandbox sb{"A=fixed B=floppy C=floppy"};
  ScriptedKeys keys;

 private:
  testsupport::TempDir tools_;
  char name_pool_[kIndexPoolSize];
  char directory_pool_[kIndexPoolSize];
};

}  // namespace restore_test

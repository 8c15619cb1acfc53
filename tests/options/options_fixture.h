// A fixture for the command line and option file tests: the program's state reset
// (default options, no MIRALOFT variable) on a drive map of temporary folders (A: fixed,
// B: and C: floppies, Z: the program's home), the option file Z:\MIRALOFT.OPT, and a
// way to run a call that must end the program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos_dir.h"
#include "text/sjis.h"
#include "console/stdout.h"
#include "index/restore_index.h"
#include "options/options.h"
#include "common/program_state.h"
#include "support/drive_sandbox.h"
#include "support/file_tree.h"
#include "support/program_state.h"

namespace options_testing {

class OptionsTest : public testsupport::ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    std::strcpy(Options.OptionFilePath, "Z:\\MIRALOFT.OPT");
  }

  // The program's arguments after "Z:\MIRALOFT.EXE", as ParseCommandLine gets them.
  struct Arguments {
    explicit Arguments(const std::vector<std::string>& args) : texts(args) {
      texts.insert(texts.begin(), "Z:\\MIRALOFT.EXE");
      for (std::string& t : texts) pointers.push_back(t.data());
      pointers.push_back(nullptr);
    }
    int16_t count() const { return static_cast<int16_t>(texts.size()); }
    char** vector() { return pointers.data(); }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
  };

  std::vector<std::string> SourceDrives() const {
    return std::vector<std::string>(Options.SourceDrives, Options.SourceDrives + Options.SourceDriveCount);
  }

  // Runs fn in a child process, expects it to end with status 1, and returns what it
  // wrote on standard output.
  std::string FatalOutput(const std::function<void()>& fn) {
    const std::string capture = sandbox_.root() + "/stdout";
    EXPECT_EXIT(
        {
          std::fflush(stdout);
          std::FILE* out = std::fopen(capture.c_str(), "w");
          ::dup2(::fileno(out), 1);
          fn();
          std::fflush(stdout);
          ::_exit(0);  // fn came back: not the fatal end it should be
        },
        ::testing::ExitedWithCode(1), "");
    return testsupport::ReadHostFile(capture);
  }

  // What FatalError writes on standard output for message (code page 932): UTF-8 in a
  // UTF-8 locale, else the bytes.
  static std::string Message(const char* message) {
    return (host::LocaleIsUtf8() ? sjis::ToUtf8(message) : std::string(message)) + "\n";
  }

  testsupport::DriveSandbox sandbox_{"A=fixed B=floppy C=floppy"};
};

}  // namespace options_testing

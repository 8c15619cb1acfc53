#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "programs/command.h"
#include "dos/dos_dir.h"
#include "dos/dos_file.h"
#include "support/drive_sandbox.h"
#include "support/file_tree.h"
#include "support/program_state.h"
#include "support/temp_dir.h"

using testsupport::DriveSandbox;
using testsupport::HostExists;
using testsupport::ReadHostFile;
using testsupport::TempDir;
using testsupport::WriteHostFile;
using testsupport::WriteHostProgram;

namespace {

// A folder on MIRALOFT_PATH with a program that writes its folder and arguments, one a
// line, to $RECORD_OUT, and one that exits with the status of its first argument.
class CommandTest : public testsupport::ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    const std::string bin = programs_.path();
    WriteHostProgram(bin + "/record", "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$RECORD_OUT\"\n");
    WriteHostProgram(bin + "/EXITWITH.BAT", "#!/bin/sh\nexit \"$1\"\n");
    WriteHostFile(bin + "/notexec", "#!/bin/sh\nexit 0\n");
    out_ = programs_.path().string() + "/out.txt";
    ::setenv("MIRALOFT_PATH", ("/nonexistent:" + bin).c_str(), 1);
    ::setenv("RECORD_OUT", out_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("RECORD_OUT");
    ProgramStateTest::TearDown();
  }
  std::string Recorded() const { return ReadHostFile(out_); }

  DriveSandbox drives_{"A=fixed B=floppy D=fixed"};
  TempDir programs_;
  std::string out_;
};

std::string Canon(const std::string& p) { return std::filesystem::weakly_canonical(p).string(); }

TEST_F(CommandTest, TranslatesDosPathsAndRunsInTheCurrentDosDirectory) {
  std::filesystem::create_directories(drives_.Folder('D') + "/WORK");
  drives_.WriteFile('B', "B0000012.LZH", "x");
  dos::setdisk(3);
  ASSERT_EQ(dos::chdir("D:\\WORK"), 0);

  ASSERT_EQ(dos::system("RECORD x B:B0000012.LZH d:\\work\\B0000012.LZH Q:\\KEEP -x"), 0);
  EXPECT_EQ(Recorded(), Canon(drives_.Folder('D') + "/WORK") + "\nx\n" + Canon(drives_.Folder('B')) +
                            "/B0000012.LZH\n" + Canon(drives_.Folder('D')) + "/WORK/B0000012.LZH\nQ:\\KEEP\n-x\n");
}

TEST_F(CommandTest, NothingInTheLineMeansAnythingToAShell) {
  dos::setdisk(0);
  // ";" can be in no DOS name, so that word names no file and is handed on as it is.
  ASSERT_EQ(dos::system("record A:B;touch${IFS}X.LZH |touch Y $(touch Z) 'q\"`touch W`"), 0);
  for (const char* name : {"X", "X.LZH", "Y", "Z", "W"}) {
    EXPECT_FALSE(HostExists(drives_.Folder('A') + "/" + name)) << name;
    EXPECT_FALSE(HostExists(programs_.path().string() + "/" + name)) << name;
  }
  EXPECT_EQ(Recorded(), Canon(drives_.Folder('A')) + "\nA:B;touch${IFS}X.LZH\n|touch\nY\n$(touch\nZ)\n'q\"`touch\nW`\n");
}

TEST_F(CommandTest, LengthLimitLookupAndExitStatus) {
  dos::setdisk(0);
  std::string line = "RECORD ";
  line += std::string(dos::kCommandLineMax - line.size(), 'a');
  ASSERT_EQ(line.size(), 123u);
  EXPECT_EQ(dos::system(line.c_str()), 0);
  EXPECT_EQ(dos::system((line + "a").c_str()), -1);

  EXPECT_EQ(dos::system("exitwith 3"), 3);
  EXPECT_EQ(dos::system("EXITWITH.EXE 0"), 0);  // found with or without its ending
  EXPECT_EQ(dos::system("NOSUCHPROGRAM"), -1);
  EXPECT_EQ(dos::system("NOTEXEC"), -1);  // not executable
  EXPECT_EQ(dos::system("   "), -1);
}

// A program named by a DOS path is run as DOS runs one: a .COM, .EXE or .BAT file,
// found with those endings when the name has none; a file of any other kind is not.
TEST_F(CommandTest, ADosPathNamesOnlyProgramFiles) {
  WriteHostProgram(drives_.Folder('A') + "/TOOLS/KESTOVAN.BAT", "#!/bin/sh\nexit 7\n");
  WriteHostProgram(drives_.Folder('A') + "/TOOLS/B0000012.LZH", "#!/bin/sh\nexit 0\n");
  WriteHostProgram(drives_.Folder('A') + "/TOOLS/PLAIN", "#!/bin/sh\nexit 0\n");
  dos::setdisk(0);
  EXPECT_EQ(dos::system("A:\\TOOLS\\KESTOVAN.BAT"), 7);
  EXPECT_EQ(dos::system("A:\\TOOLS\\KESTOVAN x"), 7);
  EXPECT_EQ(dos::system("\\TOOLS\\kestovan"), 7);
  EXPECT_EQ(dos::system("A:\\TOOLS\\B0000012.LZH"), -1);
  EXPECT_EQ(dos::system("A:\\TOOLS\\PLAIN"), -1);
}

// A relative folder of MIRALOFT_PATH is taken from the host's current directory, never
// from the DOS directory the program starts in (a backup disk, say).
TEST_F(CommandTest, ARelativeSearchFolderIsTheHostsOwn) {
  WriteHostProgram(programs_.path().string() + "/bin/PICK", "#!/bin/sh\nexit 5\n");
  WriteHostProgram(drives_.Folder('A') + "/bin/PICK", "#!/bin/sh\nexit 9\n");
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(programs_.path());
  ::setenv("MIRALOFT_PATH", "bin", 1);
  dos::setdisk(0);
  const int status = dos::system("PICK");
  std::filesystem::current_path(here);
  EXPECT_EQ(status, 5);
}

// An outside program inherits none of the files the program has open.
TEST_F(CommandTest, OpenFilesStayWithTheProgram) {
  WriteHostProgram(programs_.path().string() + "/FDS",
                   "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$RECORD_OUT\"\nexit 0\n");
  dos::setdisk(0);
  dos::FilePtr open_file(dos::fopen("A:\\OPEN.TXT", "w"));
  ASSERT_TRUE(open_file);
  ASSERT_EQ(dos::system("FDS"), 0);
  EXPECT_EQ(Recorded().find("OPEN.TXT"), std::string::npos) << Recorded();
  EXPECT_NE(Recorded().find("out.txt"), std::string::npos) << "the listing itself";
}

TEST_F(CommandTest, MiraloftPathComesBeforeTheBundledAdapters) {
  const std::string bin = programs_.path();
  WriteHostProgram(bin + "/LHARC", "#!/bin/sh\nexit 42\n");
  dos::setdisk(0);
  EXPECT_EQ(dos::system("LHARC x A:B0000012.LZH"), 42);
}

}  // namespace

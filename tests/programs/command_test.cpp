#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <string>

#include "dos/dos_dir.h"
#include "dos/dos_file.h"
#include "programs/command.h"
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
  EXPECT_EQ(Recorded(),
            Canon(drives_.Folder('A')) + "\nA:B;touch${IFS}X.LZH\n|touch\nY\n$(touch\nZ)\n'q\"`touch\nW`\n");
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

// The caller's changes to a program's environment reach that program alone, and the
// report file is a fresh private one whose contents come back after the run.
TEST_F(CommandTest, TheEnvironmentCarriesTheCallersWordsAndTheReportComesBack) {
  WriteHostProgram(
      programs_.path().string() + "/tell",
      "#!/bin/sh\nprintf '%s' \"${REPORT-}\" > \"$RECORD_OUT\"\n[ -n \"${REPORT-}\" ] || exit 0\n"
      "printf '%s|%s|%s|' \"${SETME-}\" \"${GONE-gone}\" \"$(stat -c %a%s \"$REPORT\")\" >> \"$REPORT\"\n");
  ::setenv("SETME", "old", 1);
  ::setenv("GONE", "here", 1);
  dos::setdisk(0);
  const dos::ProgramEnvironment environment{.set = {"SETME=new"}, .unset = {"GONE"}, .report = "REPORT"};
  const dos::ProgramRun run = dos::RunCommand("TELL", "A:\\", dos::Output::kTerminal, environment);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.report, "new|gone|6000|");
  const std::string report_path = Recorded();
  EXPECT_FALSE(report_path.empty());
  EXPECT_FALSE(HostExists(report_path)) << "removed after the run";
  EXPECT_STREQ(std::getenv("SETME"), "old");
  EXPECT_STREQ(std::getenv("GONE"), "here");

  // Without one asked for there is no report.
  const dos::ProgramRun plain = dos::RunCommand("TELL", "A:\\");
  EXPECT_EQ(plain.report, "");
  EXPECT_EQ(Recorded(), "");
  ::unsetenv("SETME");
  ::unsetenv("GONE");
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

// The bundled archivers are taken from beside the binary only while no one but the user
// or root could have put them there: a copy of the program in a folder others may
// write to, next to another user's libexec/miraloft/LHARC, runs none of them, and
// MIRALOFT_PATH and PATH keep their places.
class BundledArchiversTest : public testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("MIRALOFT_PATH");
    path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "", 1);
  }
  void TearDown() override { ::setenv("PATH", path_.c_str(), 1); }

 private:
  std::string path_;
};

struct Layout {
  const char* name;
  // Changes the layout: top holds bin/ (the program's folder) and the archivers'
  // folder; false when it cannot be made here.
  bool (*change)(const std::string& top, const std::string& archivers);
  const char* refused;  // the end of the reason; nullptr: the bundled LHARC is found
};

constexpr uid_t kOtherUser = 65534;

// Whether the user's primary group has no member but the user (root's has none).
bool HasPrivateGroup() {
  const group* g = ::getgrgid(::getegid());
  if (!g) return false;
  const passwd* me = ::getpwuid(::geteuid());
  for (char** m = g->gr_mem; m && *m; ++m)
    if (!me || std::strcmp(*m, me->pw_name) != 0) return false;
  return true;
}
bool Give(const std::string& path) { return ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0; }

const Layout kLayouts[] = {
    {"TheUsersOwn", [](const std::string&, const std::string&) { return true; }, nullptr},
    {"ALinkToTheFileBesideIt",
     [](const std::string&, const std::string& a) {
       return ::rename((a + "/LHARC").c_str(), (a + "/extractor").c_str()) == 0 &&
              ::symlink("extractor", (a + "/LHARC").c_str()) == 0;
     },
     nullptr},
    {"AProgramFolderParentWritableByOthers",
     [](const std::string& t, const std::string&) { return ::chmod(t.c_str(), 0777) == 0; },
     "/top is writable by others"},
    {"AnArchiverOfAnotherUser", [](const std::string&, const std::string& a) { return Give(a + "/LHARC"); },
     "/LHARC belongs to uid 65534"},
    {"AFolderOfAnotherUser", [](const std::string&, const std::string& a) { return Give(a); }, " belongs to uid 65534"},
    // A group of others' may write: refused. The user's own private group (under a
    // umask of 002): taken.
    {"AnArchiverWritableByAGroupOfOthers",
     [](const std::string&, const std::string& a) {
       return ::lchown((a + "/LHARC").c_str(), ::geteuid(), kOtherUser) == 0 &&
              ::chmod((a + "/LHARC").c_str(), 0775) == 0;
     },
     "/LHARC is writable by its group"},
    {"AnArchiverWritableByTheUsersPrivateGroup",
     [](const std::string&, const std::string& a) {
       return HasPrivateGroup() && ::chmod((a + "/LHARC").c_str(), 0775) == 0;
     },
     nullptr},
    {"ALinkOutOfTheFolder",
     [](const std::string& t, const std::string& a) {
       return ::rename((a + "/LHARC").c_str(), (t + "/LHARC").c_str()) == 0 &&
              ::symlink((t + "/LHARC").c_str(), (a + "/LHARC").c_str()) == 0;
     },
     "/LHARC is a symbolic link out of its folder"},
    {"AFolderThatIsASymbolicLink",
     [](const std::string& t, const std::string& a) {
       std::filesystem::rename(a, t + "/elsewhere");
       return ::symlink((t + "/elsewhere").c_str(), a.c_str()) == 0;
     },
     " is a symbolic link"},
};

TEST_F(BundledArchiversTest, TakenOnlyFromFoldersOfTheUserOrRoot) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    TempDir temp;
    const std::string top = std::filesystem::canonical(temp.path()).string() + "/top";
    const std::string archivers =
        (std::filesystem::path(top + "/bin/") / MIRALOFT_LIBEXEC_FROM_BIN).lexically_normal().string();
    std::filesystem::create_directories(top + "/bin");
    WriteHostProgram(archivers + "/LHARC", "#!/bin/sh\nexit 0\n");
    WriteHostProgram(top + "/path/LHARC", "#!/bin/sh\nexit 0\n");
    if (!l.change(top, archivers)) {
      ASSERT_EQ(errno, EPERM) << std::strerror(errno);
      std::printf("skipped %s: giving a file to another user needs root\n", l.name);
      continue;
    }
    std::string refused;
    const std::string found = dos::FindProgram("lharc", top + "/bin", refused);
    if (!l.refused) {
      EXPECT_EQ(found, archivers + "/LHARC");
      EXPECT_EQ(refused, "");
      continue;
    }
    EXPECT_EQ(found, "");
    EXPECT_TRUE(refused.starts_with(top) && refused.ends_with(l.refused)) << refused;
    // PATH still comes after them, and is searched.
    ::setenv("PATH", (top + "/path").c_str(), 1);
    EXPECT_EQ(dos::FindProgram("LHARC", top + "/bin", refused), top + "/path/LHARC");
    ::setenv("PATH", "", 1);
  }
}

// The build's own, from the tests' folder, are the user's (or root's) and run.
TEST_F(BundledArchiversTest, TheBuildsOwnRun) {
  std::string refused;
  const std::string own = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  EXPECT_EQ(dos::FindProgram("LHARC.EXE", own, refused), std::string(MIRALOFT_BUILD_DIR) + "/adapters/LHARC");
  EXPECT_EQ(refused, "");
  DriveSandbox drives("A=fixed");
  dos::setdisk(0);
  // The extractor without an archive names its usage and ends with status 1.
  EXPECT_EQ(dos::system("PKUNZIP", dos::Output::kFiltered), 1);
}

}  // namespace

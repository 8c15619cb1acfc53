// cmake --install into a temporary prefix, and a batch restore run by the installed
// program with the archivers it installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FilesBelow;
using testsupport::ProgramResult;
using testsupport::ReadHostFile;
using testsupport::RunProgram;
using testsupport::ShellQuote;
using testsupport::TempDir;
using testsupport::U8;
using testsupport::WriteHostFile;

// One test takes two small folders through installation, backup and restore, and a failed stage
// stops it before the next. The installed tree is checked first; then mkdiskset, from the build
// folder, packs the sources, and the installed program restores them inside tmux, where FilesBelow
// compares both trees. Listing sorts the names because directory_iterator promises no order, and a
// folder that cannot be opened gives an empty list through ec instead of an exception.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Install, TheInstalledProgramRestoresWithTheArchiversItInstalled) {
  // A missing tmux fails this test instead of skipping it, so a run without tmux cannot pass for a
  // checked installation.
  if (!testsupport::Tmux::Available()) GTEST_FAIL() << "tmux is needed (tools/install-deps installs it)";
  TempDir temp;
  const fs::path d = temp.path();
  const fs::path prefix = d / "prefix";
  const ProgramResult install =
      RunProgram({"cmake", "--install", MIRALOFT_BUILD_DIR, "--prefix", prefix.string()}, d);
  ASSERT_EQ(install.status, 0) << install.output;

  // The program alone in bin, its archivers in libexec, the man page and the README.
  EXPECT_EQ(Listing(prefix / "bin"), std::vector<std::string>{"miraloft"});
  for (const char* archiver : {"LHARC", "LARC", "LHA", "PKUNPAK", "PKUNZIP"}) {
    const fs::path p = prefix / "libexec/miraloft" / archiver;
    EXPECT_EQ(::access(p.c_str(), X_OK), 0) << p;
  }
  EXPECT_TRUE(fs::is_regular_file(prefix / "share/man/man1/miraloft.1"));
  EXPECT_EQ(ReadHostFile(prefix / "share/doc/miraloft/README.md"),
            ReadHostFile(fs::path(MIRALOFT_SOURCE_DIR) / "README.md"));
  // Nothing of the build tree (beyond the debugging information, stripped here), and
  // not the tests' headless console.
  const ProgramResult strip =
      RunProgram({"strip", "-o", (d / "stripped").string(), (prefix / "bin/miraloft").string()}, d);
  ASSERT_EQ(strip.status, 0) << strip.output;
  const std::string binary = ReadHostFile(d / "stripped");
  // Both searches below look for absence and would succeed on an empty string.
  ASSERT_FALSE(binary.empty());
  EXPECT_EQ(binary.find(MIRALOFT_BUILD_DIR), std::string::npos) << "the build folder is written into the program";
  EXPECT_EQ(binary.find("HeadlessConsole"), std::string::npos);

  // One disk of two ZIP archives, in B:; the restore drive A: is named with ~/.
  WriteHostFile(d / "src/memo/MEMO.TXT", "Meeting on Monday.\r\n");
  WriteHostFile(d / "src/memo/OLD/1993.TXT", std::string(7000, 'y'));
  WriteHostFile(d / "src/tools/CONFIG.SYS", "FILES=30\r\n");
  // The source paths are relative to d, the folder mkdiskset runs in. The second directory is
  // recorded without a drive letter and is expected below A: like the first.
  WriteHostFile(d / "set.txt", U8(u8"disk 1\ndir C:\\DOC\\MEMO zip src/memo\ndir \\ソフト zip src/tools\n"));
  const ProgramResult made =
      RunProgram({std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", (d / "set").string(), (d / "set.txt").string()}, d);
  ASSERT_EQ(made.status, 0) << made.output;
  fs::create_directories(d / "A");

  testsupport::Tmux tmux;
  // Variables set in the tester's own shell would otherwise reach the program. The ~ is inside
  // quoted text, so the shell leaves it alone and the program has to resolve it against HOME: ~/A
  // becomes d/A.
  ASSERT_TRUE(tmux.StartShell("cd " + ShellQuote((d / "A").string()) +
                              " && env -u MIRALOFT -u MIRALOFT_PATH -u XDG_CONFIG_HOME -u LC_ALL LANG=C.UTF-8 " +
                              ShellQuote("HOME=" + d.string()) + " " +
                              ShellQuote("MIRALOFT_DRIVES=A=fixed:~/A;B=floppy:~/set/DISK001") + " " +
                              ShellQuote((prefix / "bin/miraloft").string()) + " -Z B: A:"));
  // The set has only disk 1, so the prompt for the second index comes once both directories are
  // done.
  if (!tmux.WaitForText(U8(u8"INDEX002.TXTの入ったディスク"), 30000)) {
    FAIL() << "no prompt for disk 2:\n" << tmux.Capture();
  }
  tmux.SendKeys({"Escape"});
  const int status = tmux.WaitForExit(30000);
  ASSERT_NE(status, -1) << tmux.Capture();
  EXPECT_EQ(status, 0) << tmux.Capture();
  EXPECT_EQ(FilesBelow(d / "A/DOC/MEMO"), FilesBelow(d / "src/memo"));
  EXPECT_EQ(FilesBelow(d / U8(u8"A/ソフト")), FilesBelow(d / "src/tools"));
  // With XDG_CONFIG_HOME unset, the settings folder falls under HOME.
  EXPECT_TRUE(fs::is_directory(d / ".config/miraloft"));
}

}  // namespace

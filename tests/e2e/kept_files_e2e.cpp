// The user's files in the restore folder, through the program and its bundled
// archivers: a changed one and a read-only one are kept as they are, named in the
// summary, and the run ends with status 2; with --overwrite they are replaced, each
// keeping its mode. An identical file counts as restored either way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// The same disk set is restored twice over one folder, first without switches and then with
// --overwrite, so the second run meets the files the first one left. RunRestore gives each run a
// tmux session of its own and hands back the exit status and the last screen, which the test
// checks along with contents and modes on disk. ModeOf masks off the file type, so 0100444 becomes
// 0444, and returns 0 when stat fails, which matches none of the modes expected here.
mode_t ModeOf(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 ? sb.st_mode & 07777 : 0;
}

struct Restore {
  int status;
  std::string shown;
};

// Checks in here are EXPECT, since a gtest ASSERT can only return from a void function. After a
// failed wait the steps still go on, and the caller's checks of status and screen follow.
Restore RunRestore(const std::string& d, const std::vector<std::string>& switches) {
  testsupport::Tmux tmux;
  std::vector<std::string> args = switches;
  args.insert(args.end(), {"-Z", "B:", "A:"});
  EXPECT_TRUE(tmux.StartShell(testsupport::ProgramLine({.cwd = d + "/A",
                                                        .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/set/DISK001",
                                                        .config_home = d + "/config",
                                                        .env = {"HOME=" + d, "XDG_STATE_HOME=" + d + "/state"}},
                                                       args)));
  // After the one directory, ESC at the prompt for the next disk ends the restore.
  EXPECT_TRUE(tmux.WaitForText("INDEX002.TXT", 30000)) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  const int status = tmux.WaitForExit(30000);
  // Captured after the wait for the exit, so that the summary is on the screen.
  return {status, tmux.Capture()};
}

TEST(KeptFiles, TheUsersFilesAreKeptUnlessOverwriteIsGiven) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir home;
  const std::string d = home.path();
  for (const char* f : {"/A", "/config", "/state"}) fs::create_directories(d + f);
  // Four files for four cases in the restore folder: MEMO.TXT differs, RO.TXT differs and is
  // read-only, SAME.TXT is identical, NEW.TXT is absent.
  WriteHostFile(d + "/src/doc/MEMO.TXT", "the memo as backed up\r\n");
  WriteHostFile(d + "/src/doc/RO.TXT", "read-only, as backed up\r\n");
  WriteHostFile(d + "/src/doc/SAME.TXT", "the same\r\n");
  WriteHostFile(d + "/src/doc/NEW.TXT", "new\r\n");
  WriteHostFile(d + "/set.txt", "disk 1\ndir C:\\DOC zip " + d + "/src/doc\n");
  const auto made =
      testsupport::RunProgram({std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", d + "/set", d + "/set.txt"}, d);
  ASSERT_EQ(made.status, 0) << made.output;

  const std::string doc = d + "/A/DOC/";
  WriteHostFile(doc + "MEMO.TXT", "the memo, changed since\r\n");
  WriteHostFile(doc + "RO.TXT", "read-only, changed since\r\n");
  WriteHostFile(doc + "SAME.TXT", "the same\r\n");
  // Modes are set after the contents, because an ordinary user could not write to a file already
  // at 0444.
  ASSERT_EQ(::chmod((doc + "RO.TXT").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((doc + "SAME.TXT").c_str(), 0600), 0);

  const Restore kept = RunRestore(d, {});
  EXPECT_EQ(kept.status, 2) << kept.shown;
  // The counts are of directories, not files: the two kept files make the single directory partly
  // restored.
  EXPECT_NE(kept.shown.find("miraloft: 0 restored, 0 failed, 0 skipped, 1 partly restored"), std::string::npos)
      << kept.shown;
  EXPECT_NE(kept.shown.find("A:\\DOC\\MEMO.TXT: kept, a different file is there"), std::string::npos) << kept.shown;
  EXPECT_NE(kept.shown.find("A:\\DOC\\RO.TXT: kept, a different file is there"), std::string::npos) << kept.shown;
  EXPECT_EQ(kept.shown.find("SAME.TXT"), std::string::npos) << kept.shown;
  EXPECT_EQ(ReadHostFile(doc + "MEMO.TXT"), "the memo, changed since\r\n");
  EXPECT_EQ(ReadHostFile(doc + "RO.TXT"), "read-only, changed since\r\n");
  EXPECT_EQ(ModeOf(doc + "RO.TXT"), 0444u);
  EXPECT_EQ(ModeOf(doc + "SAME.TXT"), 0600u);
  EXPECT_EQ(ReadHostFile(doc + "NEW.TXT"), "new\r\n");
  const std::string log = ReadHostFile(d + "/state/miraloft/restore.log");
  EXPECT_NE(log.find("A:\\DOC\\RO.TXT: kept, a different file is there"), std::string::npos) << log;

  // This mode comes from the umask, for instance 0644 under 022, so it is read here instead of
  // being written as a constant.
  const mode_t memo_mode = ModeOf(doc + "MEMO.TXT");
  const Restore replaced = RunRestore(d, {"--overwrite"});
  EXPECT_EQ(replaced.status, 0) << replaced.shown;
  EXPECT_NE(replaced.shown.find("miraloft: 1 restored, 0 failed, 0 skipped"), std::string::npos) << replaced.shown;
  EXPECT_EQ(ReadHostFile(doc + "MEMO.TXT"), "the memo as backed up\r\n");
  EXPECT_EQ(ReadHostFile(doc + "RO.TXT"), "read-only, as backed up\r\n");
  EXPECT_EQ(ModeOf(doc + "MEMO.TXT"), memo_mode);
  EXPECT_EQ(ModeOf(doc + "RO.TXT"), 0444u);
  EXPECT_EQ(ModeOf(doc + "SAME.TXT"), 0600u);
}

}  // namespace

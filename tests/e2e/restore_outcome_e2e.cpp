// What a batch restore says of itself when not everything came back: one directory
// restored, one failed (a damaged archive) and stopped with ESC at its failure prompt,
// one skipped. The summary after the terminal is given back, the restore log and the
// exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::U8;
using testsupport::WriteHostFile;

TEST(RestoreOutcome, SummaryLogAndStatusForARestoredAFailedAndASkippedDirectory) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir home;
  const std::string d = home.path();
  for (const char* f : {"/A", "/config", "/state"}) fs::create_directories(d + f);
  WriteHostFile(d + "/src/ok/MEMO.TXT", "restored\r\n");
  WriteHostFile(d + "/src/later/LATER.TXT", "never tried\r\n");
  WriteHostFile(d + "/broken.zip", "PK this is no zip archive at all");
  WriteHostFile(d + "/set.txt", "disk 1\n"
                                "dir C:\\OK zip " + d + "/src/ok\n" +
                                U8(u8"dir C:\\壊れた copy ") + d + "/broken.zip\n"
                                "dir C:\\LATER zip " + d + "/src/later\n");
  const auto made =
      testsupport::RunProgram({std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", d + "/set", d + "/set.txt"}, d);
  ASSERT_EQ(made.status, 0) << made.output;

  testsupport::Tmux tmux;
  ASSERT_TRUE(tmux.StartShell(testsupport::ProgramLine(
      {.cwd = d + "/A",
       .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/set/DISK001",
       .config_home = d + "/config",
       .env = {"HOME=" + d, "XDG_STATE_HOME=" + d + "/state"}},
      {"-Z", "B:", "A:"})));
  ASSERT_TRUE(tmux.WaitForText(U8(u8"リストアに失敗しました。"), 30000)) << tmux.Capture();
  // The damaged archive's directory: ESC stops the restore; C:\LATER is never tried.
  tmux.SendKeys({"Escape"});
  const int status = tmux.WaitForExit(30000);
  ASSERT_NE(status, -1) << tmux.Capture();
  EXPECT_EQ(status, 2);

  // A ZIP made on Linux keeps the case of its names.
  EXPECT_EQ(ReadHostFile(d + "/A/OK/MEMO.TXT"), "restored\r\n") << tmux.Capture();
  EXPECT_FALSE(fs::exists(d + "/A/LATER"));

  const std::string log_path = d + "/state/miraloft/restore.log";
  const std::string log = ReadHostFile(log_path);
  EXPECT_NE(log.find("restored  A:\\OK\\ (B0000001.ZIP)"), std::string::npos) << log;
  EXPECT_NE(log.find(U8(u8"failed    A:\\壊れた\\ (B0000002.ZIP): the archiver PKUNZIP ended with status")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("skipped   A:\\LATER\\ (B0000003.ZIP): the restore was stopped"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped by the user"), std::string::npos) << log;

  // The summary stands on the normal screen once the program has ended.
  const std::string shown = tmux.Capture();
  EXPECT_NE(shown.find("miraloft: 1 restored, 1 failed, 1 skipped, stopped by the user"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find(U8(u8"failed    A:\\壊れた\\")), std::string::npos) << shown;
  EXPECT_NE(shown.find("restore log: " + log_path), std::string::npos) << shown;
}

}  // namespace

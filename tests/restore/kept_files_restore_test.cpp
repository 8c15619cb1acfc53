// An archiver that kept files of the user's in place of members (status 5 and its
// list, MIRALOFT_KEPT_LIST) leaves its directory partly restored: each file named in the
// log and the summary as DOS shows it, and the run's status 2. --overwrite reaches the
// archiver as MIRALOFT_OVERWRITE=1, and nothing else does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "restore/directory_restore.h"
#include "restore/full_restore.h"
#include "restore/restore_fixture.h"
#include "restore/restore_log.h"
#include "support/file_tree.h"
#include "support/index_line.h"
#include "support/stdout_capture.h"

namespace {

using restore_test::Key;
using testsupport::IndexLine;
using testsupport::ReadHostFile;
using testsupport::U8;

class KeptFilesRestoreTest : public restore_test::RestoreTest {
 protected:
  // A full restore of A:\DOC\ from B0000001.LZH, ended at the prompt for the next disk
  // (after answer at a failure prompt, when given); the summary it prints.
  std::string RestoreDoc(char answer = 0) {
    sb.WriteFile('B', "B0000001.LZH", "archive");
    sb.WriteFile('B', "INDEX001.TXT", "KESTOVAN INDEX\r\n" + IndexLine("B0000001.LZH", "C:\\DOC"));
    if (answer) keys.PushKey(answer);
    keys.PushKey(Key::kEscape);
    testsupport::StdoutCapture capture;
    EXPECT_TRUE(RunScripted([] { FullRestore(); }));
    PrintRestoreSummary();
    return capture.Text();
  }
  std::string Log() const { return ReadHostFile(sb.root() + "/state/miraloft/restore.log"); }
};

TEST_F(KeptFilesRestoreTest, EachKeptFileIsNamedAndTheDirectoryIsPartlyRestored) {
  KeepFiles(U8(u8"memo.txt\nsub/表.txt\n\U0001F600.txt\n"));
  const std::string summary = RestoreDoc();

  EXPECT_EQ(RestoreRun.Kept, 1);
  EXPECT_EQ(RestoreRun.Restored, 0);
  EXPECT_EQ(RestoreRun.Failed, 0);
  EXPECT_EQ(RestoreExitStatus(), kExitIncomplete);
  EXPECT_FALSE(ScreenShows(u8"リストアに失敗しました。")) << "no failure prompt";
  EXPECT_NE(summary.find("miraloft: 0 restored, 0 failed, 0 skipped, 1 partly restored\n"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("  partly    A:\\DOC\\ (B0000001.LZH): 3 files kept\n"
                         "            A:\\DOC\\MEMO.TXT: kept, a different file is there\n"),
            std::string::npos)
      << summary;
  // The log is UTF-8; a character code page 932 does not have is shown as '?'.
  EXPECT_NE(Log().find(U8(u8"partly    A:\\DOC\\ (B0000001.LZH): 3 files kept\n"
                          u8"          A:\\DOC\\MEMO.TXT: kept, a different file is there\n"
                          u8"          A:\\DOC\\SUB\\表.TXT: kept, a different file is there\n"
                          u8"          A:\\DOC\\?.TXT: kept, a different file is there\n")),
            std::string::npos)
      << Log();
}

// Status 5 names kept files: without a list it is the archiver's failure as any other
// status is (a program of the user's may mean something else by it).
TEST_F(KeptFilesRestoreTest, StatusFiveWithoutAListIsAFailure) {
  KeepFiles("");
  const std::string summary = RestoreDoc('N');
  EXPECT_EQ(RestoreRun.Failed, 1);
  EXPECT_EQ(RestoreRun.Kept, 0);
  EXPECT_NE(summary.find("miraloft: 0 restored, 1 failed, 0 skipped\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("the archiver LHARC ended with status 5"), std::string::npos) << summary;
}

TEST_F(KeptFilesRestoreTest, OnlyOverwriteTellsTheArchiverToReplace) {
  ::setenv("MIRALOFT_OVERWRITE", "1", 1);  // the user's own environment is not the switch
  RestoreDoc();
  OverwriteFiles = true;
  ResetRestoreRun();
  const std::string summary = RestoreDoc();
  ::unsetenv("MIRALOFT_OVERWRITE");
  EXPECT_EQ(OverwriteSeen(), "unset\n1\n");
  EXPECT_NE(summary.find("miraloft: 1 restored, 0 failed, 0 skipped\n"), std::string::npos) << summary;
}

}  // namespace

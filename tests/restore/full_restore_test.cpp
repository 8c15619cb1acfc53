#include "restore/full_restore.h"

#include <filesystem>
#include <string>
#include <vector>

#include "common/disk_image_writer.h"
#include "common/fat12_writer.h"
#include "restore/restore_fixture.h"
#include "restore/restore_log.h"
#include "support/fat_images.h"
#include "support/file_tree.h"
#include "support/index_line.h"
#include "support/loop_device.h"
#include "support/stdout_capture.h"

namespace {

using restore_test::Key;
using restore_test::RestoreTest;
using testsupport::IndexLine;

class FullRestoreTest : public RestoreTest {
 protected:
  // Directory numbers (the last character of each target) the archiver ran for, from
  // run first on.
  std::vector<int> Restored(size_t first = 0) const {
    std::vector<int> dirs;
    const std::vector<restore_test::ArchiverRun> runs = Runs();
    for (size_t i = first; i < runs.size(); ++i) dirs.push_back(runs[i].folder.back() - '0');
    return dirs;
  }
  // An index file on a drive listing directories D<n> for the given numbers, each with
  // its archive B000000<n>.LZH beside it.
  void WriteDisk(char drive, int disk, std::vector<int> dirs) const {
    std::string index = "KESTOVAN INDEX\r\n";
    for (int n : dirs) {
      const std::string archive = "B000000" + std::to_string(n) + ".LZH";
      index += IndexLine(archive, "C:\\D" + std::to_string(n));
      sb.WriteFile(drive, archive, "archive");
    }
    char name[16];
    std::snprintf(name, sizeof name, "INDEX%03d.TXT", disk);
    sb.WriteFile(drive, name, index);
  }
  // The summary the run would print.
  static std::string Summary() {
    testsupport::StdoutCapture capture;
    PrintRestoreSummary();
    return capture.Text();
  }
  void RunFullRestore() {
    testsupport::StdoutCapture capture;
    const bool returned = RunScripted([] { FullRestore(); });
    capture.Text();
    ASSERT_TRUE(returned);
    EXPECT_EQ(keys.KeysLeft(), 0u);
  }
};

// The third of five directories fails: 'N' goes on with the fourth, 'Y' retries the
// third, ESC stops the whole restore without asking for the next disk.
TEST_F(FullRestoreTest, FailurePromptRetriesSkipsOrStops) {
  struct Case {
    int reply;
    std::vector<int> restored;
    bool next_disk_asked;
  };
  const Case cases[] = {
      {'N', {1, 2, 3, 4, 5}, true},
      {'Y', {1, 2, 3, 3, 4, 5}, true},
      {27, {1, 2, 3}, false},
  };
  WriteDisk('B', 1, {1, 2, 3, 4, 5});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    FailOn("B0000003.LZH\n");
    const size_t first = Runs().size();
    bool prompt_shown = false;
    keys.PushAction([&] {
      prompt_shown = ScreenShows(u8"ディレクトリA:\\D3\\の") && ScreenShows(u8"リストアに失敗しました。") &&
                     ScreenShows(u8"注意！！");
      FailOn("");  // a retry succeeds
    });
    keys.PushKey(c.reply);
    bool next_disk = false;
    if (c.next_disk_asked) {
      keys.PushAction([&] { next_disk = ScreenShows(u8"INDEX002.TXTの入ったディスクをドライブに入れてください。"); });
      keys.PushKey(Key::kEscape);
    }
    RunFullRestore();
    EXPECT_TRUE(prompt_shown) << keys.ScreenUtf8();
    EXPECT_EQ(next_disk, c.next_disk_asked);
    EXPECT_EQ(Restored(first), c.restored);
  }
}

// A missing disk is asked for: 'N' skips it, RETURN looks again, ESC ends the restore.
TEST_F(FullRestoreTest, DiskPromptSkipsLooksAgainAndStops) {
  WriteDisk('C', 2, {1});
  bool first_prompt = false;
  keys.PushAction([&] {
    first_prompt = ScreenShows(u8"INDEX001.TXTの入ったディスクをドライブに入れてください。") &&
                   ScreenShows(u8"このディスクを読み飛ばす場合は'N'キーを、");
  });
  keys.PushKey('N');
  keys.PushAction([&] { WriteDisk('B', 3, {2}); });
  keys.PushKey(Key::kReturn);  // asked for INDEX003.TXT: it is there now
  keys.PushKey(Key::kEscape);  // asked for INDEX004.TXT
  const int bells = keys.BellCount();
  RunFullRestore();
  EXPECT_TRUE(first_prompt);
  EXPECT_EQ(Restored(), (std::vector<int>{1, 2}));
  EXPECT_EQ(keys.BellCount(), bells + 3);
}

TEST_F(FullRestoreTest, EscAtTheFirstDiskPromptRestoresNothing) {
  keys.PushKey(Key::kEscape);
  RunFullRestore();
  EXPECT_TRUE(Runs().empty());
}

// An index file without directory lines: the empty-index prompt; RETURN reads it again.
TEST_F(FullRestoreTest, EmptyIndexIsAskedForAgain) {
  sb.WriteFile('B', "INDEX001.TXT", "KESTOVAN INDEX\r\n\r\n0001D0000001.LZH C:\\DOC\r\n");
  bool prompt = false;
  keys.PushAction([&] {
    prompt = ScreenShows(u8"インデックスファイルが空か、あるいは読めません。") && ScreenShows(u8"INDEX001.TXTの入った");
    WriteDisk('B', 1, {4});
  });
  keys.PushKey(Key::kReturn);
  keys.PushKey(Key::kEscape);
  RunFullRestore();
  EXPECT_TRUE(prompt);
  EXPECT_EQ(Restored(), std::vector<int>{4});
}

// A disk of the backup index is still asked for, then restored from the list, not
// from its file.
TEST_F(FullRestoreTest, LoadedDiskIsTakenFromTheBackupIndex) {
  WriteDisk('B', 1, {1});
  sb.WriteFile('B', "B0000007.LZH", "archive");
  std::strcpy(BackupIndexList.NamePool, "INDEX001.TXT");
  std::strcpy(BackupIndexList.DirectoryPool, "B0000007.LZH A:\\D7\\");
  BackupIndexList.IndexNames[0] = BackupIndexList.NamePool;
  BackupIndexList.Directories[0][0] = BackupIndexList.DirectoryPool;
  BackupIndexList.DirectoryCounts[0] = 1;
  BackupIndexList.DiskCount = 1;
  sb.RemoveDisk('B');
  keys.PushAction([&] { sb.InsertDisk('B'); });
  keys.PushKey(Key::kReturn);
  keys.PushKey(Key::kEscape);
  RunFullRestore();
  EXPECT_EQ(Restored(), std::vector<int>{7});
  EXPECT_STREQ(BackupIndexList.Directories[0][0], "B0000007.LZH A:\\D7\\");
}

// Ctrl-C during a directory fails it; at the failure prompt the flag is clear again and
// 'Y' restores it.
TEST_F(FullRestoreTest, CtrlCFailsTheDirectoryAndRetryRunsWithTheFlagClear) {
  WriteDisk('B', 1, {1, 2});
  BreakWhileRunning(true);
  bool flag_cleared = false;
  keys.PushAction([&] {
    flag_cleared = BreakFlag == 0 && ScreenShows(u8"ディレクトリA:\\D1\\の");
    BreakWhileRunning(false);
  });
  keys.PushKey('Y');
  keys.PushKey(Key::kEscape);
  RunFullRestore();
  EXPECT_TRUE(flag_cleared);
  EXPECT_EQ(Restored(), (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(BreakFlag, 0);
}

TEST_F(FullRestoreTest, AsksForEveryDiskUpToNineHundredNinetyNine) {
  for (int i = 1; i < kDiskNumberMax; ++i) keys.PushKey('N');
  bool last = false;
  keys.PushAction([&] { last = ScreenShows(u8"INDEX999.TXTの入った"); });
  keys.PushKey('N');
  RunFullRestore();
  EXPECT_TRUE(last);
}

// N at a disk prompt passes the disk over: named in the summary, no failure. ESC at a
// disk prompt while a disk of a higher number is in another drive is a stop: the disk
// and its directories are named as not read, and the run is incomplete.
TEST_F(FullRestoreTest, PassingOverADiskIsNoFailureStoppingBeforeADiskInViewIs) {
  struct Case {
    int reply_for_second;
    std::vector<int> restored;
    int status;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {'N', {1, 3, 4}, 0, {"passed    the disk of INDEX002.TXT"}},
      {27,
       {1},
       2,
       {"not read  the disk of INDEX003.TXT (C:)", "skipped   A:\\D3\\ (B0000003.LZH): its disk was not read",
        "stopped at the prompt for the disk of INDEX002.TXT"}},
  };
  WriteDisk('B', 1, {1});
  WriteDisk('C', 3, {3, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply_for_second);
    ResetRestoreRun();
    const size_t first = Runs().size();
    bool asked = false;
    keys.PushAction([&] { asked = ScreenShows(u8"INDEX002.TXTの入ったディスクをドライブに入れてください。"); });
    keys.PushKey(c.reply_for_second);
    if (c.reply_for_second == 'N') keys.PushKey(Key::kEscape);  // at the prompt for INDEX004.TXT
    RunFullRestore();
    EXPECT_TRUE(asked);
    EXPECT_EQ(Restored(first), c.restored);
    EXPECT_EQ(RestoreExitStatus(), c.status);
    const std::string summary = Summary();
    for (const std::string& line : c.named) EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
  }
}

// With the whole set in one drive nothing is asked for that no disk of the set holds:
// a part is found on the disk that holds it, the disk of parts alone passes over its
// number in silence, an archive on no disk fails its directory (the failure prompt
// alone asks), and the restore ends after the last index file.
TEST_F(FullRestoreTest, AWholeSetInOneDriveAsksForNothingItDoesNotHold) {
  const std::string set = sb.root() + "/set";
  const auto put = [&](const std::string& disk, const std::string& name, const std::string& bytes) {
    testsupport::WriteHostFile(set + "/" + disk + "/" + name, bytes);
  };
  put("DISK1", "INDEX001.TXT", "KESTOVAN INDEX\r\n" + IndexLine("B0000001.LZH", "C:\\D1"));
  put("DISK1", "B0000001.LZH", "archive");
  put("DISK1", "B0000005.001", "first ");
  put("DISK2", "B0000005.002", "second ");
  put("DISK3", "B0000005.003", "third");
  put("DISK3", "INDEX003.TXT",
      "KESTOVAN INDEX\r\n" + IndexLine("B0000005.LZH", "C:\\D5") + IndexLine("B0000006.LZH", "C:\\D6"));
  sb.Remap('B', set + "/DISK*");
  Options.SourceDriveCount = 1;
  bool failure_prompt = false;
  keys.PushAction([&] { failure_prompt = ScreenShows(u8"ディレクトリA:\\D6\\の"); });
  keys.PushKey('N');
  RunFullRestore();
  EXPECT_TRUE(failure_prompt) << keys.ScreenUtf8();
  EXPECT_EQ(Restored(), (std::vector<int>{1, 5}));
  ASSERT_EQ(Runs().size(), 2u);
  EXPECT_EQ(testsupport::ReadHostFile(HostFolder('A', "D5") + "/ARCHIVE.BIN"), "first second third");
  const std::string summary = Summary();
  EXPECT_NE(summary.find("2 restored, 1 failed, 0 skipped\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("A:\\D6\\ (B0000006.LZH): neither the archive nor its first part"), std::string::npos)
      << summary;
  EXPECT_EQ(summary.find("INDEX002"), std::string::npos) << summary;
  EXPECT_EQ(RestoreExitStatus(), 2);
}

// A floppy drive on a block device (a read-only loop device) with a set of two disks
// that differ in their root directory alone: disk 1 restores, the prompt asks for disk
// 2, the disk is changed (the device's backing file rewritten) and RETURN reads it.
TEST_F(FullRestoreTest, ADiskChangedInADriveOnABlockDeviceIsRead) {
  const auto disk = [](int n) {
    const std::string archive = "B000000" + std::to_string(n) + ".LZH";
    std::vector<uint8_t> sectors;
    std::string error;
    EXPECT_TRUE(tools::WriteFat12(tools::kTwoHd144,
                                  {{"INDEX00" + std::to_string(n) + ".TXT",
                                    "KESTOVAN INDEX\r\n" + IndexLine(archive, "C:\\D" + std::to_string(n))},
                                   {archive, "archive " + std::to_string(n)}},
                                  sectors, error))
        << error;
    return sectors;
  };
  const std::string image = sb.root() + "/drive.img";
  ASSERT_TRUE(testsupport::WriteBytes(image, disk(1)));
  testsupport::LoopDevice loop(image);
  if (!loop.attached()) GTEST_SKIP() << loop.why_not();
  sb.Remap('B', loop.path());
  Options.SourceDriveCount = 1;
  bool asked = false;
  keys.PushAction([&] {
    asked = ScreenShows(u8"INDEX002.TXTの入ったディスクをドライブに入れてください。");
    ASSERT_TRUE(testsupport::WriteBytes(image, disk(2)));
    ASSERT_TRUE(loop.Refresh());
  });
  keys.PushKey(Key::kReturn);
  keys.PushKey(Key::kEscape);  // at the prompt for INDEX003.TXT
  RunFullRestore();
  EXPECT_TRUE(asked) << keys.ScreenUtf8();
  EXPECT_EQ(Restored(), (std::vector<int>{1, 2}));
  EXPECT_EQ(testsupport::ReadHostFile(HostFolder('A', "D1") + "/ARCHIVE.BIN"), "archive 1");
  EXPECT_EQ(testsupport::ReadHostFile(HostFolder('A', "D2") + "/ARCHIVE.BIN"), "archive 2");
}

}  // namespace

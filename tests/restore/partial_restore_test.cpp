#include "restore/partial_restore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "index/backup_index.h"
#include "index/restore_index.h"
#include "options/options.h"
#include "text/sjis.h"
#include "common/program_state.h"
#include "common/directories.h"
#include "console/keys.h"
#include "common/lzh_writer.h"
#include "support/drive_sandbox.h"
#include "support/file_tree.h"
#include "ui/ui_fixture.h"

using testsupport::DriveSandbox;

namespace {

// The headless console that keeps, for every key the program reads, the screen it
// showed then: the restore polls the keyboard between its boxes, where a scripted check
// would run too early.
class RecordingConsole : public host::HeadlessConsole {
 public:
  int ReadKey() override {
    std::string screen;
    for (int y = 1; y <= conio::kScreenHeight; ++y) screen += RowText(y) + "\n";
    screens.push_back(std::move(screen));
    return HeadlessConsole::ReadKey();
  }
  std::vector<std::string> screens;
};

// Restoring to A:\ from the source drives B: and C: with LHARC; the work directory is
// A:\WORK\. The backup index and the restore index list are made by each test.
class PartialRestoreTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    UseConsole(keys_);
    // An LHarc archive as MS-DOS wrote it: its member comes out as gpl-2.
    archive_ = tools::LzhArchive({{.name = "GPL-2", .data = "GNU General Public License\r\n"}});
    std::filesystem::create_directories(sb_.Folder('A') + "/WORK");
    std::strcpy(Options.RestoreDrive, "A:\\");
    std::strcpy(Options.WorkDirectory, "A:\\WORK\\");
    Options.SourceDriveCount = 2;
    std::strcpy(Options.SourceDrives[0], "B:");
    std::strcpy(Options.SourceDrives[1], "C:");
    Options.Archiver = LHARC;
    GoToDirectory(Options.WorkDirectory);
  }

  // A disk of the backup index: its entries "archive target", the archives put on drive
  // (the letter) where drive is not 0.
  void AddDisk(const std::vector<std::pair<std::string, std::string>>& entries, char drive) {
    const int disk = BackupIndexList.DiskCount++;
    BackupIndexList.DirectoryCounts[disk] = static_cast<int16_t>(entries.size());
    for (size_t e = 0; e < entries.size(); ++e) {
      texts_.push_back(entries[e].first + " " + entries[e].second);
      BackupIndexList.Directories[disk][e] = texts_.back().data();
      if (drive) sb_.WriteFile(drive, entries[e].first, archive_);
    }
  }
  void SetItems(const std::vector<std::string>& items) {
    RestoreIndexList.EntryCount = 0;
    for (const std::string& item : items) {
      texts_.push_back(item);
      RestoreIndexList.Entries[RestoreIndexList.EntryCount++] = texts_.back().data();
    }
  }
  bool Restored(const std::string& dir) const { return sb_.Exists('A', dir + "/gpl-2"); }
  // The next key of the script, to be read while the screen shows the text (code page
  // 932).
  void Answer(std::string_view shown, char key) {
    expected_.emplace_back(keys_.screens.size() + expected_.size(), std::string(shown));
    keys_.PushKey(key);
  }
  // Runs the partial restore and checks that every key was read, each with its text on
  // the screen.
  void Run() {
    const size_t first = keys_.screens.size();
    ASSERT_TRUE(RunScripted(PartialRestore));
    EXPECT_EQ(keys_.KeysLeft(), 0u);
    EXPECT_EQ(WindowCount, 0);
    ASSERT_EQ(keys_.screens.size() - first, expected_.size());
    for (const auto& [read, text] : expected_) {
      EXPECT_NE(keys_.screens[read].find(text), std::string::npos)
          << "key " << read + 1 << " was read on the screen\n" << sjis::ToUtf8(keys_.screens[read]);
    }
    expected_.clear();
  }

  DriveSandbox sb_{"A=fixed B=floppy C=floppy"};
  std::deque<std::string> texts_;
  std::string archive_;  // an LHarc archive of one file
  RecordingConsole keys_;
  std::vector<std::pair<size_t, std::string>> expected_;  // key read, text shown then
};

TEST_F(PartialRestoreTest, AnItemBringsBackItsDirectoryAndThoseBelowButNoSibling) {
  AddDisk({{"B0000001.LZH", "A:\\DATA\\"}, {"B0000002.LZH", "A:\\DATABASE\\"}}, 'B');
  AddDisk({{"B0000003.LZH", "A:\\DATA\\SUB\\"}, {"B0000004.LZH", "A:\\DAT\\"}}, 'C');
  SetItems({"A:\\DATA\\"});
  Run();
  EXPECT_TRUE(Restored("DATA"));
  EXPECT_TRUE(Restored("DATA/SUB"));
  EXPECT_FALSE(sb_.Exists('A', "DATABASE"));
  EXPECT_FALSE(sb_.Exists('A', "DAT"));
}

TEST_F(PartialRestoreTest, EmptyListsAreReportedTheBackupIndexFirst) {
  Answer("バックアップインデックスリストが空です。", '\r');
  Run();
  AddDisk({{"B0000001.LZH", "A:\\DATA\\"}}, 'B');
  Answer("リストアインデックスリストが空です。", ' ');
  Run();
  EXPECT_FALSE(sb_.Exists('A', "DATA"));
}

// Y and N at the box go on with the next item; ESC ends the restore.
TEST_F(PartialRestoreTest, AnItemTheBackupIndexDoesNotKnowIsReported) {
  AddDisk({{"B0000001.LZH", "A:\\DATA\\"}, {"B0000002.LZH", "A:\\DOC\\"}, {"B0000003.LZH", "A:\\GAME\\"}}, 'B');
  SetItems({"A:\\NONE\\", "A:\\DATA\\", "A:\\DAT\\", "A:\\DOC\\", "A:\\ZZZ\\", "A:\\GAME\\"});
  Answer("ディレクトリA:\\NONE\\が", 'N');
  Answer("バックアップインデックス中にありませんでした。", 'Y');
  Answer("ディレクトリA:\\ZZZ\\が", keys::kEscape);
  Run();
  EXPECT_TRUE(Restored("DATA"));
  EXPECT_TRUE(Restored("DOC"));
  EXPECT_FALSE(sb_.Exists('A', "GAME"));
}

// The archive's disk is in no drive: the first part is asked for by name. ESC there
// fails the directory; with the disk in, Y at the failure prompt restores it.
TEST_F(PartialRestoreTest, AnArchiveOnNoDriveAsksForItsFirstPartThenRetries) {
  AddDisk({{"B0000012.LZH", "A:\\DATA\\"}}, 'C');
  sb_.RemoveDisk('C');
  SetItems({"A:\\DATA\\"});
  Answer("B0000012.001の入ったディスクをドライブに入れてください。", keys::kEscape);
  keys_.PushAction([&] {
    EXPECT_FALSE(sb_.Exists('A', "DATA"));  // nothing made for a failed directory
    sb_.InsertDisk('C');
  });
  Answer("ディレクトリA:\\DATA\\の", 'Y');
  Run();
  EXPECT_NE(keys_.screens[1].find("リストアに失敗しました。"), std::string::npos);
  EXPECT_NE(keys_.screens[1].find("注意！！"), std::string::npos);
  EXPECT_TRUE(Restored("DATA"));
  EXPECT_FALSE(sb_.Exists('A', "WORK/B0000012.LZH"));
}

struct FailureCase {
  const char* name;
  char answer;
  bool rest_restored;
};

class FailurePromptTest : public PartialRestoreTest, public ::testing::WithParamInterface<FailureCase> {};

// The first match fails (its archive is nowhere); N skips it, ESC ends everything.
TEST_P(FailurePromptTest, AnswerAtTheFailurePrompt) {
  AddDisk({{"B0000012.LZH", "A:\\DATA\\"}}, 0);
  AddDisk({{"B0000013.LZH", "A:\\DATA\\SUB\\"}, {"B0000014.LZH", "A:\\DOC\\"}}, 'B');
  SetItems({"A:\\DATA\\", "A:\\DOC\\"});
  Answer("B0000012.001の入ったディスクをドライブに入れてください。", keys::kEscape);
  Answer("ディレクトリA:\\DATA\\の", GetParam().answer);
  Run();
  EXPECT_FALSE(sb_.Exists('A', "DATA/gpl-2"));
  EXPECT_EQ(Restored("DATA/SUB"), GetParam().rest_restored);
  EXPECT_EQ(Restored("DOC"), GetParam().rest_restored);
}

INSTANTIATE_TEST_SUITE_P(Answers, FailurePromptTest,
                         ::testing::Values(FailureCase{"NoSkipsTheDirectory", 'N', true},
                                           FailureCase{"EscapeEndsTheRestore", keys::kEscape, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// A Ctrl-C before a directory keeps it from starting and brings up the failure prompt,
// with the break cleared; Y then restores it.
TEST_F(PartialRestoreTest, ABreakFailsTheDirectoryAndYRetriesIt) {
  std::signal(SIGINT, OnBreak);
  AddDisk({{"B0000001.LZH", "A:\\DATA\\"}}, 'B');
  SetItems({"A:\\DATA\\"});
  keys_.PushBreak();
  Answer("ディレクトリA:\\DATA\\の", '\r');
  Run();
  EXPECT_TRUE(Restored("DATA"));
  EXPECT_EQ(BreakFlag, 0);
}

}  // namespace

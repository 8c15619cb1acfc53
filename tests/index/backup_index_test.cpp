/*
 * Checks how index files on the source drives become a list of archive names with restore paths.
 * The tests go from the inside out: first the path mapping, then the reading of one index file,
 * then the interactive loader that scans the drives between prompts. The loader is driven by a
 * script of keys and actions queued beforehand, where an action looks at the screen or swaps disks
 * at its place among the keys. Options supplies the source and restore drives, and BackupIndexList
 * collects the result in pools that the fixture owns.
 */
#include "index/backup_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "options/options.h"
#include "support/console_fixture.h"
#include "support/drive_sandbox.h"
#include "support/index_line.h"
#include "support/program_state.h"
#include "support/utf8.h"
#include "ui/window_stack.h"

namespace {

using Key = host::HeadlessConsole::Key;
using testsupport::DriveSandbox;
using testsupport::IndexLine;
using testsupport::U8;

using MakeRestorePathTest = testsupport::ProgramStateTest;

TEST_F(MakeRestorePathTest, MapsRecordedPathsOntoTheRestoreDrive) {
  struct Case {
    const char* restore;
    const char* recorded;
    const char* expected;
  };
  const Case cases[] = {
      {"A:\\", "C:\\DOC\\MEMO", "A:\\DOC\\MEMO\\"},
      {"A:\\", "\\DOC\\MEMO", "A:\\DOC\\MEMO\\"},
      {"D:\\OLD\\", "C:\\DOC", "D:\\OLD\\DOC\\"},
      {"A:\\", "C:\\", "A:\\"},
      {"", "C:\\DOC", "C:\\DOC\\"},
      {"A:\\", "C:\\DOC\\", "A:\\DOC\\"},
      // ソ is 83 5C and 表 95 5C: a path ending in them still gets its backslash.
      {"A:\\", "C:\\ソフト\\表", "A:\\ソフト\\表\\"},
      {"A:\\表", "C:\\", "A:\\表\\"},
      {"A:\\表\\", "C:\\", "A:\\表\\"},
      // A drive alone, or no path at all, is the restore drive itself.
      {"A:\\", "C:", "A:\\"},
      {"A:\\", "", "A:\\"},
  };
  for (const Case& c : cases) {
    SetText(Options.RestoreDrive, kPathMax, c.restore);
    // The buffer is both input and output, so it is sized for the mapped path and not for the
    // recorded one.
    char path[kRestorePathMax + 1];
    std::strcpy(path, c.recorded);
    EXPECT_TRUE(MakeRestorePath(path)) << c.recorded;
    EXPECT_STREQ(path, c.expected) << c.restore << " + " << c.recorded;
  }
}

TEST_F(MakeRestorePathTest, LeavesAPathThatDoesNotFitUnchanged) {
  const std::string restore = "A:\\" + std::string(100, 'R') + "\\";
  SetText(Options.RestoreDrive, kPathMax, restore.c_str());
  const std::string recorded = "C:\\" + std::string(25, 'P');  // 104 + 25 + 1 = 130
  char path[256];
  std::strcpy(path, recorded.c_str());
  // Without a size the default limit applies, and 130 bytes exceed it. The path must come back
  // untouched, since the next call maps the same buffer again with room for 256.
  EXPECT_FALSE(MakeRestorePath(path));
  EXPECT_EQ(path, recorded);
  EXPECT_TRUE(MakeRestorePath(path, sizeof path));
  EXPECT_EQ(path, restore + std::string(25, 'P') + "\\");
}

// Index files on floppy drives B: and C:, restore drive A:\.
class IndexTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    std::strcpy(Options.RestoreDrive, "A:\\");
    std::strcpy(Options.SourceDrives[0], "B:");
    std::strcpy(Options.SourceDrives[1], "C:");
    Options.SourceDriveCount = 2;
    // The list only points at these pools, so its rows can be read while the fixture lives and no
    // longer.
    BackupIndexList.NamePool = name_pool_;
    BackupIndexList.DirectoryPool = directory_pool_;
  }
  // Runs the loader on the keys pushed so far; the checks queued among them ran only
  // when it read the whole script.
  bool RunScripted(const std::function<void()>& body) {
    // Hides the base version to add the check on unread keys. Without it a loader that returned
    // early would skip queued checks unnoticed.
    const bool returned = ConsoleTest::RunScripted(body);
    EXPECT_EQ(console.KeysLeft(), 0u) << "the loader left part of the script unread";
    return returned;
  }
  // Copies the C strings of one disk's row, so that a failed comparison prints text and not
  // addresses.
  std::vector<std::string> Row(int i) const {
    return {BackupIndexList.Directories[i], BackupIndexList.Directories[i] + BackupIndexList.DirectoryCounts[i]};
  }
  bool ScreenShows(std::u8string_view text) const { return console.ScreenUtf8().find(U8(text)) != std::string::npos; }

  DriveSandbox sb{"A=fixed B=floppy C=floppy"};

 private:
  char name_pool_[kIndexPoolSize];
  char directory_pool_[kIndexPoolSize];
};

// Entries owned by ReadIndexFile's caller.
struct Entries {
  // The destructor frees the first count entries with delete[], so count has to be set from the
  // result of ReadIndexFile or the entries leak.
  char* table[kIndexDirectoryMax] = {};
  int count = 0;
  ~Entries() {
    for (int i = 0; i < count; ++i) delete[] table[i];
  }
  std::vector<std::string> Texts() const { return {table, table + count}; }
};

// B: has no such file, so the name is found on the second source drive. The heading, blank and
// 0000 lines, the D archive and the line after the Ctrl-Z must leave no entry.
TEST_F(IndexTest, ReadIndexFileKeepsOnlyDirectoryLines) {
  const std::string over_long = "0005B0000015.LZH C:\\" + std::string(280, 'X');  // two pieces
  sb.WriteFile('C', "INDEX001.TXT",
               "KEST\r\n"
               "\r\n"
               "0000\r\n" +
                   IndexLine("D0000001.LZH", "C:\\NOTADIR") + IndexLine("B0000012.LZH", "C:\\DOC\\MEMO") +
                   IndexLine("B0000013.LZH", "\\ソフト") +
                   "0004B0000014.LZ\r\n" +  // ends before its path
                   over_long + "\r\n" + IndexLine("B0000016.LZH", "C:\\LAST") + "\x1a" +
                   IndexLine("B0000017.LZH", "C:\\Z"));
  Entries e;
  e.count = ReadIndexFile("INDEX001.TXT", e.table);
  // The first piece holds 255 bytes: 20 for "0005B0000015.LZH C:\" and 235 of the X's. The other
  // 45 form the second piece, which is no directory line.
  const std::string long_entry = "B0000015.LZH A:\\" + std::string(255 - 20, 'X') + "\\";
  // The short name B0000014.LZ is padded to 12 characters, hence the two blanks, and its missing
  // path becomes the restore drive itself.
  EXPECT_EQ(e.Texts(), (std::vector<std::string>{"B0000012.LZH A:\\DOC\\MEMO\\", "B0000013.LZH A:\\ソフト\\",
                                                 "B0000014.LZ  A:\\", long_entry, "B0000016.LZH A:\\LAST\\"}));
}

TEST_F(IndexTest, ReadIndexFileRefusesMoreDirectoriesThanADiskHolds) {
  std::string index;
  // The <= writes one line more than the limit. The whole file is then refused with 0, not cut off
  // at the limit.
  for (int i = 0; i <= kIndexDirectoryMax; ++i) index += IndexLine("B0000001.LZH", "C:\\D" + std::to_string(i));
  sb.WriteFile('B', "INDEX001.TXT", index);
  Entries e;
  e.count = ReadIndexFile("INDEX001.TXT", e.table);
  EXPECT_EQ(e.count, 0);
}

TEST_F(IndexTest, LoadBackupIndexScansUntilTheUserEnds) {
  sb.WriteFile('B', "INDEX001.TXT", IndexLine("B0000001.LZH", "C:\\ONE"));
  // An index name without a number is passed over; C:\NEVER must not turn up in the rows.
  sb.WriteFile('B', "INDEX.TXT", IndexLine("B0000009.LZH", "C:\\NEVER"));
  sb.WriteFile('C', "INDEX002.TXT", IndexLine("B0000002.LZH", "\\TWO") + IndexLine("B0000003.LZH", "C:\\TWO\\SUB"));
  bool first = false, more = false, again = false, none = false;
  // The actions only record what the screen showed at that moment; the flags are checked together
  // once the loader has returned.
  console.PushAction([&] { first = ScreenShows(u8"インデックスファイルを入力します。") && ScreenShows(u8"Push RETURN"); });
  console.PushKey(Key::kReturn);
  console.PushAction([&] { more = ScreenShows(u8"続いてインデックスファイルを入力します。"); });
  console.PushKey(Key::kReturn);  // the same disks again: nothing is added
  // Both disks go before the next scan, so answering y leads to the message that there is no index
  // file.
  console.PushAction([&] {
    again = ScreenShows(u8"続いてインデックスファイルを入力します。");
    sb.RemoveDisk('B');
    sb.RemoveDisk('C');
  });
  console.PushKey('y');
  console.PushAction([&] {
    none = ScreenShows(u8"インデックスファイルがありません。");
    sb.WriteFile('A', "D3/INDEX003.TXT", IndexLine("B0000004.LZH", "C:\\THREE"));
    // The disk is built inside A:'s folder and then moved as a whole to where B:'s folder was,
    // which puts a new disk in the drive.
    std::filesystem::rename(sb.Folder('A') + "/D3", sb.Folder('B'));
  });
  // Return at that message scans again and finds the new disk; N at the prompt after it ends the
  // loading.
  console.PushKey(Key::kReturn);
  console.PushKey('N');
  int16_t count = -1;
  ASSERT_TRUE(RunScripted([&] { count = LoadBackupIndex(); }));
  EXPECT_TRUE(first && more && again && none);
  // The result counts disks, not directories: three index files hold four directories here.
  EXPECT_EQ(count, 3);
  ASSERT_EQ(BackupIndexList.DiskCount, 3);
  EXPECT_STREQ(BackupIndexList.IndexNames[0], "INDEX001.TXT");
  EXPECT_STREQ(BackupIndexList.IndexNames[1], "INDEX002.TXT");
  EXPECT_STREQ(BackupIndexList.IndexNames[2], "INDEX003.TXT");
  // Rows follow the order of loading, with B: ahead of C: within a scan.
  EXPECT_EQ(Row(0), std::vector<std::string>{"B0000001.LZH A:\\ONE\\"});
  EXPECT_EQ(Row(1), (std::vector<std::string>{"B0000002.LZH A:\\TWO\\", "B0000003.LZH A:\\TWO\\SUB\\"}));
  EXPECT_EQ(Row(2), std::vector<std::string>{"B0000004.LZH A:\\THREE\\"});
  EXPECT_EQ(console.BellCount(), 0);
}

// The same index file name on both drives in one scan: the first drive's is loaded.
TEST_F(IndexTest, LoadBackupIndexTakesADiskOnce) {
  sb.WriteFile('B', "INDEX001.TXT", IndexLine("B0000001.LZH", "C:\\FROMB"));
  sb.WriteFile('C', "INDEX001.TXT", IndexLine("B0000001.LZH", "C:\\FROMC"));
  console.PushKey(Key::kReturn);
  // Esc once a disk has been loaded ends the scan and keeps the list, unlike Esc at the first
  // prompt.
  console.PushKey(Key::kEscape);
  ASSERT_TRUE(RunScripted([&] { EXPECT_EQ(LoadBackupIndex(), 1); }));
  EXPECT_EQ(Row(0), std::vector<std::string>{"B0000001.LZH A:\\FROMB\\"});
}

TEST_F(IndexTest, EscAtTheFirstPromptEmptiesTheList) {
  sb.WriteFile('B', "INDEX001.TXT", IndexLine("B0000001.LZH", "C:\\ONE"));
  console.PushKey(Key::kReturn);
  console.PushKey('N');
  console.PushKey(Key::kEscape);
  // One script serves both calls: the first takes Return and N, the second finds only Esc and
  // drops what the first had loaded.
  ASSERT_TRUE(RunScripted([&] {
    EXPECT_EQ(LoadBackupIndex(), 1);
    EXPECT_EQ(LoadBackupIndex(), 0);
  }));
  EXPECT_EQ(BackupIndexList.DiskCount, 0);
}

// A full row, like a full pool, ends the program.
TEST_F(IndexTest, LoadBackupIndexEndsOnTooManyDirectories) {
  std::string index;
  for (int i = 0; i <= kIndexDirectoryMax; ++i) index += IndexLine("B0000001.LZH", "C:\\D" + std::to_string(i));
  sb.WriteFile('B', "INDEX001.TXT", index);
  console.PushKey(Key::kReturn);
  // The loader runs in a child process, so its exit does not end the test program. The empty
  // pattern accepts whatever it prints.
  EXPECT_EXIT(LoadBackupIndex(), testing::ExitedWithCode(1), "");
}

}  // namespace

/*
 * Checks the snapshot that ReadDisksInView takes of the source drives, for the disks now in the
 * drives and for whole disk sets. SetUp lays out good, unreadable and damaged disks, and one table
 * each of expected disks and archives serves both scopes, with some lines marked as visible for
 * whole sets only. The view is compared with the tables in order, then its counts, missing index
 * numbers and highest number are checked.
 */
#include "index/disks_in_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dos/drive_disks.h"
#include "options/options.h"
#include "support/drive_sandbox.h"
#include "support/fat_images.h"
#include "support/file_tree.h"
#include "support/index_line.h"
#include "support/program_state.h"

namespace {

namespace fs = std::filesystem;
using testsupport::IndexLine;

// Drives are numbered from A: as 0.
constexpr int kDriveB = 1;

// C: holds one folder disk: INDEX001.TXT, an archive and the first part of a split
// archive. B: holds a set: a folder disk with INDEX002.TXT and the second part, an image
// whose INDEX004.TXT cannot be read (its size runs past its clusters), and a damaged
// image. No disk holds INDEX003.TXT.
class DisksInViewTest : public testsupport::ProgramStateTest {
 protected:
  // Numbers 1, 2 and 4 are handed out on purpose, so that a gap at 3 appears only when the whole
  // set is read.
  void SetUp() override {
    ProgramStateTest::SetUp();
    std::strcpy(Options.RestoreDrive, "A:\\");
    std::strcpy(Options.SourceDrives[0], "B:");
    std::strcpy(Options.SourceDrives[1], "C:");
    Options.SourceDriveCount = 2;

    // The first line is a heading and must give no entry; the two lines after it must give one
    // each.
    sb.WriteFile(
        'C', "INDEX001.TXT",
        "DISK 001\r\n" + IndexLine("B0000001.LZH", "C:\\DOC\\MEMO") + IndexLine("B0000002.LZH", "\\ソフト\\表計算"));
    sb.WriteFile('C', "B0000001.LZH", "archive 1");
    // The second part of this archive lies on the other drive, so the two parts must be found
    // separately, each with its own drive.
    sb.WriteFile('C', "B0000002.001", "part 1");

    const fs::path set = sb.root() + "/set";
    testsupport::WriteHostFile(set / "DISK1" / "INDEX002.TXT", IndexLine("B0000003.LZH", "C:\\TOOLS"));
    testsupport::WriteHostFile(set / "DISK1" / "B0000002.002", "part 2");
    testsupport::WriteHostFile(set / "DISK1" / "B0000003.LZH", "archive 3");
    // This folder is only the source for the image. It lies outside the set folder, so the DISK*
    // pattern below does not pick it up as a disk.
    const fs::path two = sb.root() + "/two";
    testsupport::WriteHostFile(two / "INDEX004.TXT", IndexLine("B0000004.LZH", "C:\\LOST"));
    testsupport::WriteHostFile(two / "B0000004.LZH", "archive 4");
    std::vector<uint8_t> image = testsupport::FolderImage(two, tools::kPc98TwoHd);
    const std::string bytes(image.begin(), image.end());
    // A FAT directory entry stores the name without its dot, so this search finds the entry and
    // not a mention of the file in text.
    const size_t entry = bytes.find("INDEX004TXT");
    ASSERT_NE(entry, std::string::npos);
    // The file size is a little-endian number at offset 28 of the entry. Byte 29 counts in units
    // of 256, so 0xF0 adds 240 * 256 = 61440.
    image[entry + 29] = 0xF0;  // 61440 bytes more than its one cluster
    ASSERT_TRUE(testsupport::WriteBytes(set / "DISK2.hdm", image));
    // 2000 equal bytes make no readable disk. It still has to get a row of its own, with a reason
    // and no index name.
    testsupport::WriteHostFile(set / "DISK3.hdm", std::string(2000, '\xF6'));
    // The pattern matches DISK1, DISK2.hdm and DISK3.hdm, which become disks 0, 1 and 2 of the set
    // in B:.
    sb.Remap('B', (set / "DISK*").string());
  }

  testsupport::DriveSandbox sb{"A=fixed B=floppy C=floppy"};
};

// Each scope, row by row and file by file, with the entries' recorded and mapped paths.
TEST_F(DisksInViewTest, ReadsDrivesSetsIndexFilesArchivesAndMissingNumbers) {
  using Entries = std::vector<std::pair<std::string, std::string>>;  // recorded, entry
  struct Row {
    bool whole_sets_only;
    char drive;
    int set_disk;
    // False means that the disk itself could not be read, so the view must give a reason for it.
    // An unreadable index file on a good disk shows in result instead.
    bool disk_read;
    const char* index_name;
    int number;
    int16_t result;
    const char* reason;
    Entries entries;
  };
  // The order matters: rows are compared with the view one after another, B: before C: and the
  // disks of a set in turn.
  const Row rows[] = {
      {false, 'B', 0, true, "INDEX002.TXT", 2, kIndexRead, nullptr, {{"C:\\TOOLS", "B0000003.LZH A:\\TOOLS\\"}}},
      {true, 'B', 1, true, "INDEX004.TXT", 4, kIndexUnopened, "the index file cannot be opened", {}},
      {true, 'B', 2, false, "", 0, kIndexRead, nullptr, {}},
      {false,
       'C',
       0,
       true,
       "INDEX001.TXT",
       1,
       kIndexRead,
       nullptr,
       {{"C:\\DOC\\MEMO", "B0000001.LZH A:\\DOC\\MEMO\\"}, {"\\ソフト\\表計算", "B0000002.LZH A:\\ソフト\\表計算\\"}}},
  };
  struct Archive {
    bool whole_sets_only;
    const char* name;
    // 0 stands for an archive in one piece; a split one has the number from its extension, so
    // B0000002.002 is part 2.
    int part;
    char drive;
    int set_disk;
  };
  const Archive archives[] = {
      {false, "B0000001.LZH", 0, 'C', 0}, {false, "B0000002.001", 1, 'C', 0}, {false, "B0000002.002", 2, 'B', 0},
      {false, "B0000003.LZH", 0, 'B', 0}, {true, "B0000004.LZH", 0, 'B', 1},
  };

  const auto view = std::make_unique<DiskView>();
  // Both scopes fill the same view, the larger one first, so rows or archives left over from the
  // first read would upset the counts of the second.
  for (const int16_t scope : {kWholeSets, kDisksInDrives}) {
    SCOPED_TRACE(scope == kWholeSets ? "whole sets" : "disks in drives");
    const bool whole = scope == kWholeSets;
    ReadDisksInView(*view, scope);
    EXPECT_EQ(host::DiskInDrive(kDriveB), 0);  // what is read is left where it was

    int i = 0;
    for (const Row& r : rows) {
      // A row outside the scope is skipped without advancing i, which keeps the table and the view
      // in step.
      if (r.whole_sets_only && !whole) continue;
      SCOPED_TRACE(testing::Message() << r.drive << ": disk " << r.set_disk);
      // Ends the test before a view with too few disks is read past its last row.
      ASSERT_LT(i, view->DiskCount);
      const ViewedDisk& d = view->Disks[i++];
      EXPECT_EQ(d.Drive, r.drive);
      EXPECT_EQ(d.SetDisk, r.set_disk);
      EXPECT_EQ(d.Reason == nullptr, r.disk_read);
      EXPECT_STREQ(d.IndexName, r.index_name);
      EXPECT_EQ(d.IndexNumber, r.number);
      EXPECT_EQ(d.File.Result, r.result);
      // EXPECT_STREQ takes two null pointers as equal, so rows without a reason need no case of
      // their own.
      EXPECT_STREQ(d.File.Reason, r.reason);
      Entries got;
      for (int e = 0; e < d.File.EntryCount; ++e) got.emplace_back(d.File.Entries[e].Recorded, d.File.Entries[e].Entry);
      EXPECT_EQ(got, r.entries);
    }
    // Four disks for whole sets, two for the disks in drives; a surplus row in the view fails
    // here.
    EXPECT_EQ(view->DiskCount, i);

    int files = 0;
    for (const Archive& a : archives) {
      const ViewedArchive* found = FindInView(*view, a.name);
      // An archive on a disk that is not in its drive must not be found in the smaller scope.
      if (a.whole_sets_only && !whole) {
        EXPECT_EQ(found, nullptr) << a.name;
        continue;
      }
      ++files;
      ASSERT_NE(found, nullptr) << a.name;
      EXPECT_EQ(found->Part, a.part) << a.name;
      EXPECT_EQ(found->Drive, a.drive) << a.name;
      EXPECT_EQ(found->SetDisk, a.set_disk) << a.name;
    }
    // Five archives or four. Index files lie on the same disks but must not be counted.
    EXPECT_EQ(view->ArchiveCount, files);

    // INDEX004.TXT cannot be read but is there; only 3 is on no disk.
    const std::vector<int16_t> missing(view->Missing, view->Missing + view->MissingCount);
    // Whole sets show 1, 2 and 4, which leaves 3. The disks in drives show 1 and 2, and nothing is
    // missing below the highest number seen.
    EXPECT_EQ(missing, whole ? std::vector<int16_t>{3} : std::vector<int16_t>{});
    EXPECT_EQ(view->HighestNumber, whole ? 4 : 2);
    EXPECT_EQ(view->Reason, nullptr);
  }
}

}  // namespace

/*
 * Checks which index entries BuildMatchList picks for a restore item, and in what order. AddDisk
 * appends one disk to the global BackupIndexList, whose entries point into strings owned by
 * texts_. Matches then turns each result back into a disk and an entry number and returns the
 * target directory found there, so the tests compare plain paths.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "index/backup_index.h"
#include "restore/partial_restore.h"
#include "support/program_state.h"

namespace {

// A backup index built from directory entries ("B0000012.LZH C:\DATA\", ...), disk by
// disk; the entries live in the fixture.
class MatchListTest : public testsupport::ProgramStateTest {
 protected:

  void AddDisk(const std::vector<std::string>& targets) {
    const int disk = BackupIndexList.DiskCount++;
    BackupIndexList.DirectoryCounts[disk] = static_cast<int16_t>(targets.size());
    for (size_t e = 0; e < targets.size(); ++e) {
      char archive[40];
      // The name and its space always take 13 characters here, the offset Matches skips to reach
      // the target; entry 2 of the first disk becomes "B0010002.LZH ".
      std::snprintf(archive, sizeof archive, "B%03d%04d.LZH ", disk + 1, static_cast<int>(e));
      texts_.push_back(std::string(archive) + targets[e]);
    }
    for (size_t e = 0; e < targets.size(); ++e) {
      // The new strings are the last ones in texts_: with 3 from an earlier disk and 3 added,
      // entry 0 is at 6 - 3 + 0 = 3.
      BackupIndexList.Directories[disk][e] = texts_[texts_.size() - targets.size() + e].data();
    }
  }

  std::vector<std::string> Matches(const char* item) const {
    // BuildMatchList is passed no size, so the array has room for the largest possible result.
    std::vector<RestoreMatch> matches(kMatchMax);
    const int n = BuildMatchList(item, matches.data());
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(BackupIndexList.Directories[MatchDisk(matches[i])][MatchEntry(matches[i])] + 13);
    }
    return out;
  }

  std::deque<std::string> texts_;  // stays in place as it grows
};

using Targets = std::vector<std::string>;

TEST_F(MatchListTest, AnItemMatchesItsDirectoryAndThoseBelowInBackupIndexOrder) {
  AddDisk({"C:\\DATA\\SUB\\", "C:\\DATABASE\\", "C:\\DOC\\"});
  AddDisk({"C:\\DAT\\", "C:\\DATA\\", "C:\\DATA\\SUB\\DEEP\\"});
  // The order is by disk and then entry, not by depth, so SUB comes before its parent. The closing
  // backslash of the item keeps DATABASE out.
  EXPECT_EQ(Matches("C:\\DATA\\"), (Targets{"C:\\DATA\\SUB\\", "C:\\DATA\\", "C:\\DATA\\SUB\\DEEP\\"}));
  EXPECT_EQ(Matches("C:\\DATA\\SUB\\"), (Targets{"C:\\DATA\\SUB\\", "C:\\DATA\\SUB\\DEEP\\"}));
  EXPECT_EQ(Matches("C:\\DATABASE\\"), (Targets{"C:\\DATABASE\\"}));
  EXPECT_EQ(Matches("C:\\data\\"), Targets{});  // byte for byte
  EXPECT_EQ(Matches("C:\\NONE\\"), Targets{});
}

// A drive's root matches every entry of the drive, however many: all of them, in order.
TEST_F(MatchListTest, ARootMatchesEveryEntryOfTheWholeIndex) {
  for (int d = 0; d < kIndexDiskMax; ++d) {
    Targets disk;
    for (int e = 0; e < kIndexDirectoryMax; ++e) disk.push_back("C:\\D" + std::to_string(d * 100 + e) + "\\");
    AddDisk(disk);
  }
  const Targets all = Matches("C:\\");
  // Stops the test on a wrong count, before the elements below are read.
  ASSERT_EQ(all.size(), static_cast<size_t>(kMatchMax));
  EXPECT_EQ(all[0], "C:\\D0\\");
  EXPECT_EQ(all[kIndexDirectoryMax], "C:\\D100\\");
  EXPECT_EQ(all.back(), "C:\\D4949\\");
}

}  // namespace

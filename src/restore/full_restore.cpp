#include "restore/full_restore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/program_state.h"
#include "console/conio.h"
#include "console/console_language.h"
#include "console/keys.h"
#include "console/stdout.h"
#include "disks/source_drives.h"
#include "dos/drive_disks.h"
#include "index/backup_index.h"
#include "index/disks_in_view.h"
#include "restore/directory_restore.h"
#include "restore/restore_log.h"
#include "text/sjis.h"
#include "ui/message_box.h"

namespace {

int FindLoadedDisk(const char* name) {
  for (int i = 0; i < BackupIndexList.DiskCount; ++i) {
    if (std::strcmp(BackupIndexList.IndexNames[i], name) == 0) return i;
  }
  return -1;
}

// nnn of INDEXnnn.TXT as the walk names it.
int IndexNumberOf(const char* index_name) { return std::atoi(index_name + 5); }

// "the disk of INDEX003.TXT (B: DISK3.hdm)" for a disk in view; its drive alone when its
// name has no code page 932 form.
std::string DescribeViewedDisk(const ViewedDisk& disk) {
  std::string what = disk.IndexName[0] ? std::string("the disk of ") + disk.IndexName : std::string("a disk");
  what += std::string(" (") + disk.Drive + ":";
  std::string name;
  if (sjis::FromUtf8(host::DiskSetMemberName(disk.Drive - 'A', disk.SetDisk), name) && !name.empty())
    what += " " + name;
  return what + ")";
}

// The prompts of the full restore over the walk of the numbered disks: a disk on no
// source drive is asked for, an index file that yields no entries is asked for again,
// and the directories of a disk that is in are restored. When every disk of the source
// drives is in view (SourceSetsInView), nothing is asked for that no disk in view holds:
// the restore ends after the highest index file, and a disk number that a disk of parts
// alone stands for (a continuation disk) is passed over.
class FullRestoreTurns : public IndexDiskVisitor {
 public:
  int16_t Missing(const char* index_name) override {
    const int number = IndexNumberOf(index_name);
    if (SourceSetsInView()) {
      ReadView();
      if (!InView(number)) return kStopDisks;
      if (IsContinuationDisk(*view_, number)) {
        reached_ = number;
        return kNextDisk;
      }
    }
    return AskForDisk(index_name, number, false);
  }

  // A disk of the backup index is restored from the list, not from its file.
  int16_t Found(const char* index_name, const IndexFileRead& file) override {
    const int number = IndexNumberOf(index_name);
    if (const int row = FindLoadedDisk(index_name); row >= 0) {
      reached_ = number;
      return RestoreDisk(std::span(BackupIndexList.Directories[row], BackupIndexList.DirectoryCounts[row]), index_name);
    }
    // An index file that is there but cannot be read (a sector of its disk that cannot
    // be) is asked for again as an empty one is: the prompt says it may be either, and
    // the other disks of the set are still restored.
    if (file.Result == kIndexUnopened || file.EntryCount == 0) return AskForDisk(index_name, number, true);
    reached_ = number;
    const char* entries[kIndexDirectoryMax];
    for (int i = 0; i < file.EntryCount; ++i) entries[i] = file.Entries[i].Entry.c_str();
    return RestoreDisk(std::span(entries, file.EntryCount), index_name);
  }

  // After the walk: the disks in view that the restore never read. Those of a disk set
  // that cannot be read at all are named whatever the end; after a stop, every disk in
  // view whose index file is past the last one reached, with its directories.
  void NoteDisksNotRead() {
    ReadView();
    for (int i = 0; i < view_->DiskCount; ++i) {
      const ViewedDisk& disk = view_->Disks[i];
      if (disk.Reason) {
        if (host::HoldsDiskSet(disk.Drive - 'A')) RecordDiskNotRead(DescribeViewedDisk(disk).c_str(), disk.Reason);
        continue;
      }
      if (!stopped_ || disk.IndexNumber <= reached_) continue;
      RecordDiskNotRead(DescribeViewedDisk(disk).c_str(), "the restore was stopped before it");
      for (int e = 0; e < disk.File.EntryCount; ++e) {
        RecordDirectory(disk.File.Entries[e].Entry.c_str(), DirectoryOutcome::kSkipped,
                        "its disk was not read: the restore was stopped before it");
      }
    }
  }

 private:
  // Whether a disk in view holds the index file of number or a higher one.
  bool InView(int number) const {
    for (int i = 0; i < view_->DiskCount; ++i) {
      if (view_->Disks[i].IndexNumber >= number) return true;
    }
    return false;
  }

  // The disk prompt for index_name, after the empty-index line when empty is set. N
  // passes the disk over (an empty or unreadable index file is a disk skipped), ESC ends
  // the walk (StopAt), any other key looks again.
  int16_t AskForDisk(const char* index_name, int number, bool empty) {
    char reply;
    {
      const conio::EscapeAtOnce ends_the_walk;
      reply = AskOrFail(DiskPrompt(index_name, empty), kMessageCaution, "FullRestore");
    }
    if (reply == keys::kEscape) {
      StopAt(index_name, number);
      return kStopDisks;
    }
    if (reply != 'N') return kLookAgain;
    const std::string what = std::string("the disk of ") + index_name;
    if (empty) {
      RecordSkipped(what.c_str(), "its index file is empty or cannot be read");
    } else {
      RecordDiskPassedOver(what.c_str(), "passed over at the prompt for its disk");
    }
    reached_ = number;
    return kNextDisk;
  }

  // ESC at a disk prompt: the normal end, unless disks of higher numbers are in view;
  // then a stop, so that they are named and the run is not taken as complete.
  void StopAt(const char* index_name, int number) {
    ReadView();
    if (!InView(number + 1)) return;
    stopped_ = true;
    RecordStop((std::string("stopped at the prompt for the disk of ") + index_name).c_str());
  }

  // The disk prompt, after the empty-index line when empty is set.
  const char* const* DiskPrompt(const char* index_name, bool empty) {
    std::snprintf(line_, sizeof line_, host::Translate("%sの入ったディスクをドライブに入れてください。"), index_name);
    prompt_[0] = "インデックスファイルが空か、あるいは読めません。";
    prompt_[1] = line_;
    prompt_[2] = "準備ができたらリターンキーを押してください。";
    prompt_[3] = "このディスクを読み飛ばす場合は'N'キーを、";
    prompt_[4] = "中止する場合はエスケープキー(ESC)を押してください。";
    prompt_[5] = nullptr;
    return empty ? prompt_ : prompt_ + 1;
  }

  // An unattended run's progress on standard error: "miraloft: directory 3 of 17:
  // A:\DOC\ (B0000012.LZH, the disk of INDEX002.TXT)", counted over the disks in view.
  void ReportProgress(const char* entry, const char* index_name) {
    if (!Unattended) return;
    if (total_ < 0) {
      ReadView();
      total_ = 0;
      for (int i = 0; i < view_->DiskCount; ++i) {
        if (view_->Disks[i].IndexNumber > 0) total_ += view_->Disks[i].File.EntryCount;
      }
    }
    ++done_;
    const std::string_view e(entry);
    const std::string target(e.size() > kEntryTargetStart ? e.substr(kEntryTargetStart) : e);
    const std::string archive(e.substr(0, std::min<size_t>(e.size(), kArchiveNameLength)));
    const std::string line = "miraloft: directory " + std::to_string(done_) + " of " +
                             std::to_string(std::max(done_, total_)) + ": " + target + " (" + archive +
                             ", the disk of " + index_name + ")\n";
    host::WriteStderr(line);
  }

  // Restores the directories of a disk; after an ESC the rest are recorded as skipped.
  int16_t RestoreDisk(std::span<const char* const> entries, const char* index_name) {
    bool stop = false;
    for (const char* entry : entries) {
      if (stop) {
        RecordDirectory(entry, DirectoryOutcome::kSkipped, "the restore was stopped");
        continue;
      }
      conio::kbhit();  // delivers a pending Ctrl-C to the break handler
      ReportProgress(entry, index_name);
      if (!RestoreOrAsk(entry)) stop = true;
    }
    stopped_ = stopped_ || stop;
    return stop ? kStopDisks : kNextDisk;
  }

  std::unique_ptr<DiskView> view_ = std::make_unique<DiskView>();
  bool view_read_ = false;

  // The disks in view, read once for the walk while every disk is in view
  // (SourceSetsInView): then none is changed by hand, and the sets are as they were
  // read. Otherwise read again at every look, a disk may have been changed meanwhile.
  void ReadView() {
    if (view_read_ && SourceSetsInView()) return;
    ReadDisksInView(*view_, kWholeSets);
    view_read_ = true;
  }
  int reached_ = 0;  // the number of the last index file the walk got past
  int total_ = -1;   // directories in view, counted at the first one
  int done_ = 0;
  bool stopped_ = false;  // the user ended the walk before the disks in view were over
  char line_[80];
  const char* prompt_[6];
};

}  // namespace

char AskAfterFailedRestore(const char* entry) {
  const size_t length = std::strlen(entry);
  const char* target = entry + (length < kEntryTargetStart ? length : kEntryTargetStart);
  // The whole target, however long an entry made it, so the box names the right one.
  char line[kEntryTargetStart + 3 * 256];
  std::snprintf(line, sizeof line, host::Translate("ディレクトリ%sの"), target);
  const char* const lines[] = {line,
                               "リストアに失敗しました。",
                               "このディレクトリのバックアップを再試行する場合は'Y'キー、",
                               "読み飛ばしてバックアップを続行する場合は'N'キー、",
                               "中止する場合はエスケープキー(ESC)を押してください。",
                               nullptr};
  return AskOrFail(lines, kMessageCaution, "FullRestore");
}

bool RestoreOrAsk(const char* entry) {
  for (;;) {
    std::string reason;
    if (!BreakFlag && RestoreDirectory(entry, reason) == 1) {
      RecordDirectory(entry, DirectoryOutcome::kRestored, nullptr);
      return true;
    }
    if (BreakFlag) reason = kBreakReason;
    BreakFlag = 0;
    conio::_setcursortype(0);
    const char reply = AskAfterFailedRestore(entry);
    if (reply == 'N' || reply == keys::kEscape) RecordDirectory(entry, DirectoryOutcome::kFailed, reason.c_str());
    if (reply == 'N') return true;
    if (reply == keys::kEscape) {
      RecordStop();
      return false;
    }
  }
}

void FullRestore() {
  const RestoreUnderWay under_way;
  FullRestoreTurns turns;
  WalkIndexDisks(turns);
  turns.NoteDisksNotRead();
}

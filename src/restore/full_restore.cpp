#include "restore/full_restore.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "common/program_state.h"
#include "console/conio.h"
#include "console/keys.h"
#include "disks/source_drives.h"
#include "index/backup_index.h"
#include "index/disks_in_view.h"
#include "restore/directory_restore.h"
#include "restore/restore_log.h"
#include "ui/message_box.h"

namespace {

int FindLoadedDisk(const char* name) {
  for (int i = 0; i < BackupIndexList.DiskCount; ++i) {
    if (std::strcmp(BackupIndexList.IndexNames[i], name) == 0) return i;
  }
  return -1;
}

// The prompts of the full restore over the walk of the numbered disks: a disk on no
// source drive is asked for, an index file that yields no entries is asked for again,
// and the directories of a disk that is in are restored.
class FullRestoreTurns : public IndexDiskVisitor {
 public:
  int16_t Missing(const char* index_name) override {
    return Answer(AskOrFail(DiskPrompt(index_name, false), kMessageCaution, "FullRestore"), index_name,
                  "skipped at the prompt for its disk");
  }

  // A disk of the backup index is restored from the list, not from its file.
  int16_t Found(const char* index_name, const IndexFileRead& file) override {
    if (const int row = FindLoadedDisk(index_name); row >= 0)
      return RestoreDisk(std::span(BackupIndexList.Directories[row], BackupIndexList.DirectoryCounts[row]));
    if (file.Result == kIndexUnopened) FatalError("ファイルをオープンできませんでした");
    if (file.EntryCount == 0) {
      return Answer(AskOrFail(DiskPrompt(index_name, true), kMessageCaution, "FullRestore"), index_name,
                    "its index file is empty or cannot be read");
    }
    const char* entries[kIndexDirectoryMax];
    for (int i = 0; i < file.EntryCount; ++i) entries[i] = file.Entries[i].Entry.c_str();
    return RestoreDisk(std::span(entries, file.EntryCount));
  }

 private:
  // The disk prompt, after the empty-index line when empty is set.
  const char* const* DiskPrompt(const char* index_name, bool empty) {
    std::snprintf(line_, sizeof line_, "%sの入ったディスクをドライブに入れてください。", index_name);
    prompt_[0] = "インデックスファイルが空か、あるいは読めません。";
    prompt_[1] = line_;
    prompt_[2] = "準備ができたらリターンキーを押してください。";
    prompt_[3] = "このディスクを読み飛ばす場合は'N'キーを、";
    prompt_[4] = "中止する場合はエスケープキー(ESC)を押してください。";
    prompt_[5] = nullptr;
    return empty ? prompt_ : prompt_ + 1;
  }

  // 'N' skips the disk, ESC ends the restore (the normal end after the last disk), any
  // other key looks again.
  static int16_t Answer(char reply, const char* index_name, const char* skipped_because) {
    if (reply == keys::kEscape) return kStopDisks;
    if (reply != 'N') return kLookAgain;
    RecordSkipped((std::string("the disk of ") + index_name).c_str(), skipped_because);
    return kNextDisk;
  }

  // Restores the directories of a disk; after an ESC the rest are recorded as skipped.
  static int16_t RestoreDisk(std::span<const char* const> entries) {
    bool stop = false;
    for (const char* entry : entries) {
      if (stop) {
        RecordDirectory(entry, DirectoryOutcome::kSkipped, "the restore was stopped");
        continue;
      }
      conio::kbhit();  // delivers a pending Ctrl-C to the break handler
      if (!RestoreOrAsk(entry)) stop = true;
    }
    return stop ? kStopDisks : kNextDisk;
  }

  char line_[80];
  const char* prompt_[6];
};

}  // namespace

char AskAfterFailedRestore(const char* entry) {
  const size_t length = std::strlen(entry);
  const char* target = entry + (length < kEntryTargetStart ? length : kEntryTargetStart);
  // The whole target, however long an entry made it, so the box names the right one.
  char line[kEntryTargetStart + 3 * 256];
  std::snprintf(line, sizeof line, "ディレクトリ%sの", target);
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
}

#include "restore/full_restore.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/program_state.h"
#include "console/conio.h"
#include "console/keys.h"
#include "disks/source_drives.h"
#include "index/backup_index.h"
#include "restore/directory_restore.h"
#include "restore/restore_log.h"
#include "ui/message_box.h"

namespace {

// The entries of the disk being restored, released when the disk is done.
struct WorkingList {
  char* entries[kIndexDirectoryMax] = {};
  int count = 0;
  WorkingList() = default;
  WorkingList(const WorkingList&) = delete;
  WorkingList& operator=(const WorkingList&) = delete;
  ~WorkingList() {
    for (int i = 0; i < count; ++i) delete[] entries[i];
  }
};

enum class DiskStep { kRestore, kSkip, kStop };

bool OnSourceDrive(const char* name) {
  char found[1][dos::kNameSize];
  return ListOnSourceDrives(name, found) > 0;
}

int FindLoadedDisk(const char* name) {
  for (int i = 0; i < BackupIndexList.DiskCount; ++i) {
    if (std::strcmp(BackupIndexList.IndexNames[i], name) == 0) return i;
  }
  return -1;
}

void CopyLoadedDisk(int row, WorkingList& list) {
  for (int i = 0; i < BackupIndexList.DirectoryCounts[row]; ++i) {
    const char* entry = BackupIndexList.Directories[row][i];
    const size_t size = std::strlen(entry) + 1;
    char* copy = new (std::nothrow) char[size];
    if (!copy) FatalError(kOutOfMemory);
    std::memcpy(copy, entry, size);
    list.entries[list.count++] = copy;
  }
}

// Waits for the disk of index_name and fills list with its entries, prompting while
// its index file is on no source drive or yields no entries.
DiskStep TakeDisk(const char* index_name, WorkingList& list, const char*& skipped_because) {
  char line[80];
  std::snprintf(line, sizeof line, "%sの入ったディスクをドライブに入れてください。", index_name);
  const char* const disk_prompt[] = {line, "準備ができたらリターンキーを押してください。",
                                     "このディスクを読み飛ばす場合は'N'キーを、",
                                     "中止する場合はエスケープキー(ESC)を押してください。", nullptr};
  const char* const empty_prompt[] = {
      "インデックスファイルが空か、あるいは読めません。",    line,
      "準備ができたらリターンキーを押してください。",        "このディスクを読み飛ばす場合は'N'キーを、",
      "中止する場合はエスケープキー(ESC)を押してください。", nullptr};
  for (;;) {
    while (!OnSourceDrive(index_name)) {
      const char reply = AskOrFail(disk_prompt, kMessageCaution, "FullRestore");
      skipped_because = "skipped at the prompt for its disk";
      if (reply == 'N') return DiskStep::kSkip;
      if (reply == keys::kEscape) return DiskStep::kStop;
    }
    if (const int row = FindLoadedDisk(index_name); row >= 0) {
      CopyLoadedDisk(row, list);
      return DiskStep::kRestore;
    }
    list.count = ReadIndexFile(index_name, list.entries);
    if (list.count > 0) return DiskStep::kRestore;
    const char reply = AskOrFail(empty_prompt, kMessageCaution, "FullRestore");
    skipped_because = "its index file is empty or cannot be read";
    if (reply == 'N') return DiskStep::kSkip;
    if (reply == keys::kEscape) return DiskStep::kStop;
  }
}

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
  bool stop = false;
  for (int disk = 1; disk <= kDiskNumberMax && !stop; ++disk) {
    char index_name[16];
    std::snprintf(index_name, sizeof index_name, "INDEX%03d.TXT", disk);
    WorkingList list;
    const char* skipped_because = "";
    const DiskStep step = TakeDisk(index_name, list, skipped_because);
    if (step == DiskStep::kStop) stop = true;
    if (step == DiskStep::kSkip) RecordSkipped((std::string("the disk of ") + index_name).c_str(), skipped_because);
    if (step != DiskStep::kRestore) continue;

    for (int i = 0; i < list.count; ++i) {
      if (stop) {
        RecordDirectory(list.entries[i], DirectoryOutcome::kSkipped, "the restore was stopped");
        continue;
      }
      conio::kbhit();  // delivers a pending Ctrl-C to the break handler
      if (!RestoreOrAsk(list.entries[i])) stop = true;
    }
  }
}

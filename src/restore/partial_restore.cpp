/*
 * Restores what the restore index list names, using the entries of the backup index in memory.
 * Each item becomes a list of packed positions, and each position is looked up again and handed to
 * RestoreOrAsk, which prompts on failure and records the outcome. An item that matches nothing
 * gets a box of its own. ESC at either prompt ends the run, while a break noticed after a match
 * ends just the item at hand.
 */
#include "restore/partial_restore.h"

#include <cstdio>
#include <cstring>

#include "common/program_state.h"
#include "console/conio.h"
#include "console/console_language.h"
#include "console/keys.h"
#include "index/restore_index.h"
#include "restore/directory_restore.h"
#include "restore/full_restore.h"
#include "restore/restore_log.h"
#include "ui/message_box.h"

namespace {

constexpr const char* kEmptyBackupIndex[] = {"バックアップインデックスリストが空です。", nullptr};
constexpr const char* kEmptyRestoreIndex[] = {"リストアインデックスリストが空です。", nullptr};
constexpr const char* kNotInBackupIndexTail[] = {
    "バックアップインデックス中にありませんでした。",
    "読み飛ばしてバックアップを続行する場合は'Y'キー、",
    "中止する場合はエスケープキー(ESC)を押してください。",
};

// The box for an item the backup index knows nothing of.
char AskNotInBackupIndex(const char* item) {
  char first[kRestoreEntryLengthMax + 32];
  std::snprintf(first, sizeof first, host::Translate("ディレクトリ%sが"), item);
  const char* list[] = {first, kNotInBackupIndexTail[0], kNotInBackupIndexTail[1], kNotInBackupIndexTail[2], nullptr};
  return AskOrEscape(list, kMessageNotice);
}

}  // namespace

int BuildMatchList(const char* item, RestoreMatch* matches) {
  const size_t length = std::strlen(item);
  int count = 0;
  for (int disk = 0; disk < BackupIndexList.DiskCount; ++disk) {
    for (int e = 0; e < BackupIndexList.DirectoryCounts[disk]; ++e) {
      const char* entry = BackupIndexList.Directories[disk][e];
      // Keeps the compare inside the entry, which may be shorter than its fixed part plus the
      // item.
      if (std::strlen(entry) < kEntryTargetStart + length) continue;
      if (std::memcmp(entry + kEntryTargetStart, item, length) == 0) {
        // Disk 2, entry 5 packs to 0x0205, and MatchDisk and MatchEntry give 2 and 5 back. This
        // holds while entry numbers stay below 256.
        matches[count++] = static_cast<RestoreMatch>(disk << 8 | e);
      }
    }
  }
  return count;
}

void PartialRestore() {
  if (BackupIndexList.DiskCount == 0) {
    AskOrEscape(kEmptyBackupIndex, kMessageNotice);
    return;
  }
  if (RestoreIndexList.EntryCount == 0) {
    AskOrEscape(kEmptyRestoreIndex, kMessageNotice);
    return;
  }
  // Set up after the empty-list boxes, so that those do not count as a restore under way.
  const RestoreUnderWay under_way;

  RestoreMatch matches[kMatchMax];
  for (int i = 0; i < RestoreIndexList.EntryCount; ++i) {
    const char* item = RestoreIndexList.Entries[i];
    conio::kbhit();  // where a pending Ctrl-C reaches the break handler
    const int count = BuildMatchList(item, matches);
    if (count == 0) {
      const char answer = AskNotInBackupIndex(item);
      // Recorded before the answer is looked at, so the item counts as skipped after ESC too.
      RecordSkipped(item, "not in the backup index");
      if (answer == keys::kEscape) {
        RecordStop();
        return;
      }
      continue;
    }
    // A break before the first match fails that match; one that comes when a match is
    // done ends this item's matches.
    for (int m = 0; m < count; ++m) {
      const char* entry = BackupIndexList.Directories[MatchDisk(matches[m])][MatchEntry(matches[m])];
      if (!RestoreOrAsk(entry)) return;
      // RestoreOrAsk clears the flag at its prompt, so one still set here came later. With five
      // matches and a break seen at m = 1, matches 2 to 4 are recorded as skipped.
      if (BreakFlag) {
        for (int rest = m + 1; rest < count; ++rest)
          RecordDirectory(BackupIndexList.Directories[MatchDisk(matches[rest])][MatchEntry(matches[rest])],
                          DirectoryOutcome::kSkipped, kBreakReason);
        break;
      }
    }
  }
}

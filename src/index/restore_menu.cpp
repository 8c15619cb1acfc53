/*
 * Shows the restore menu in one window and runs the chosen action, coming back to it until the
 * user leaves or the selection fails. The window is saved before a choice is acted on, and a save
 * that fails is fatal.
 */
#include "index/restore_menu.h"

#include "host/stdout.h"
#include "index/backup_index.h"
#include "index/restore_index.h"
#include "restore/full_restore.h"
#include "restore/partial_restore.h"
#include "shell/lifecycle.h"
#include "ui/select_item.h"
#include "ui/window_stack.h"

namespace {

constexpr const char* kItems[] = {
    "バックアップインデックスの読み込み",
    "リストアインデックスファイルの読み込み",
    "リストアインデックスの編集",
    "リストアインデックスの保存",
    "全リストア",
    "部分リストア",
    "メインメニューに戻る",
    nullptr,
};

// Counts from 1 in the order of kItems, because RestoreMenu compares SelectItem's result with
// these values; an entry moved in one list must move in the other.
enum Item { kLoadBackupIndex = 1, kLoadRestoreIndex, kEditRestoreIndex, kSaveRestoreIndex, kFullRestore,
            kPartialRestore, kBackToMainMenu };

}  // namespace

void RestoreMenu() {
  const WindowNo w = OpenWindow("リストアメニュー", 13, 17, 4, 64, 19, 7, DefaultHelpLine);
  if (w < 0) return;
  int current = kLoadBackupIndex;
  for (;;) {
    const int choice = SelectItem(w, kItems, current - 1, 0);
    if (SaveWindow(w) < 0) FatalError("内部エラー(RestoreMenu)");
    switch (choice) {
      case -1:
        host::WriteStdout("内部エラー(SelectItem/RestoreMenu)\n");
        CloseWindow(w);
        return;
      case 0:
      case kBackToMainMenu:
        CloseWindow(w);
        return;
      case kLoadBackupIndex:
        LoadBackupIndex();
        break;
      case kLoadRestoreIndex:
        LoadRestoreIndex();
        break;
      case kEditRestoreIndex:  // an entry without a function: the menu comes back
        break;
      case kSaveRestoreIndex:
        SaveRestoreIndex();
        break;
      case kFullRestore:
        FullRestore();
        break;
      case kPartialRestore:
        PartialRestore();
        break;
      default:
        break;
    }
    // The next round starts from the entry just used: choices count from 1, the start position
    // from 0, hence current - 1 above.
    current = choice;
  }
}

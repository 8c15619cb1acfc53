/*
 * Opens the restore menu's window and lets RunMenu call the index and restore functions that
 * kItems pairs with its labels.
 */
#include "shell/restore_menu.h"

#include "index/backup_index.h"
#include "index/restore_index.h"
#include "restore/full_restore.h"
#include "restore/partial_restore.h"
#include "ui/menu.h"
#include "ui/window_stack.h"

namespace {

constexpr MenuItem kItems[] = {
    {"バックアップインデックスの読み込み", [] { LoadBackupIndex(); }},
    {"リストアインデックスファイルの読み込み", LoadRestoreIndex},
    {"リストアインデックスの編集", nullptr},  // an entry without a function: the menu comes back
    {"リストアインデックスの保存", SaveRestoreIndex},
    {"全リストア", FullRestore},
    {"部分リストア", PartialRestore},
    {"メインメニューに戻る", nullptr},
};

}  // namespace

void RestoreMenu() {
  const WindowNo w = OpenWindow("リストアメニュー", 13, 17, 4, 64, 19, 7, DefaultHelpLine);
  if (w < 0) return;
  // A failure is passed as kReport here, whereas MainMenu, which calls this menu, passes kFatal
  // for its own.
  RunMenu(w, kItems, "RestoreMenu", MenuFailure::kReport);
}

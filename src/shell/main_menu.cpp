/*
 * Opens the main menu's window and lets RunMenu call the function beside the chosen item; the
 * nullptr entry has no function to run.
 */
#include "shell/main_menu.h"

#include "restore/kestovan.h"
#include "shell/option_menu.h"
#include "shell/restore_menu.h"
#include "ui/menu.h"
#include "ui/window_stack.h"

namespace {

constexpr MenuItem kItems[] = {
    {"ＫＥＳＴＯＶＡＮの起動", DoKestovan},
    {"リストア", RestoreMenu},
    {"オプションの読み込み／変更／保存", OptionMenu},
    {"終了", nullptr},
};

}  // namespace

void MainMenu() {
  const WindowNo w = OpenWindow("メインメニュー", 13, 20, 3, 61, 13, 7, DefaultHelpLine);
  // A negative number means there is no window to run in.
  if (w < 0) return;
  RunMenu(w, kItems, "MainMenu", MenuFailure::kFatal);
}

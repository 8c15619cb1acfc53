#include "shell/main_menu.h"

#include "index/restore_menu.h"
#include "options/option_menu.h"
#include "restore/kestovan.h"
#include "shell/lifecycle.h"
#include "ui/select_item.h"
#include "ui/window_stack.h"

namespace {

constexpr const char* kItems[] = {
    "ＫＥＳＴＯＶＡＮの起動",
    "リストア",
    "オプションの読み込み／変更／保存",
    "終了",
    nullptr,
};

}  // namespace

void MainMenu() {
  const WindowNo w = OpenWindow("メインメニュー", 13, 20, 3, 61, 13, 7, DefaultHelpLine);
  if (w < 0) return;
  int last = 1;
  for (;;) {
    const int k = SelectItem(w, kItems, last - 1, 0);
    if (SaveWindow(w) < 0) FatalError("内部エラー(MainMenu)");
    switch (k) {
      case -1:
        FatalError("内部エラー(MainMenu)");
      case 0:
      case 4:
        CloseWindow(w);
        return;
      case 1:
        DoKestovan();
        break;
      case 2:
        RestoreMenu();
        break;
      case 3:
        OptionMenu();
        break;
      default:
        break;
    }
    last = k;
  }
}

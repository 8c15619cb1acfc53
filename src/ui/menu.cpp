/*
 * Translates the item texts once, then alternates between SelectItem, which returns the choice,
 * and the chosen item's action, until ESC, the last item or a failed selection ends the loop.
 */
#include "ui/menu.h"

#include <cstdio>

#include "common/program_state.h"
#include "console/console_language.h"
#include "console/stdout.h"
#include "ui/select_item.h"

void RunMenu(WindowNo w, std::span<const MenuItem> items, const char* name, MenuFailure on_failure) {
  const char* texts[kMenuItemMax + 1] = {};
  const size_t n = items.size() < kMenuItemMax ? items.size() : kMenuItemMax;
  for (size_t i = 0; i < n; ++i) texts[i] = host::Translate(items[i].text);
  char internal[64];
  std::snprintf(internal, sizeof internal, host::Translate("内部エラー(%s)"), name);

  int current = 1;
  for (;;) {
    const int k = SelectItem(w, texts, current - 1, 0);
    // Keeps the drawn items in the window's image, so that closing a window opened by the action
    // uncovers them.
    if (SaveWindow(w) < 0) FatalError(internal);
    if (k < 0) {
      if (on_failure == MenuFailure::kFatal) FatalError(internal);
      char report[64];
      std::snprintf(report, sizeof report, host::Translate("内部エラー(SelectItem/%s)\n"), name);
      host::WriteStdout(report);
      CloseWindow(w);
      return;
    }
    // With n = 5, k == 5 closes the menu without running that item's action.
    if (k == 0 || static_cast<size_t>(k) == n) {
      CloseWindow(w);
      return;
    }
    if (items[k - 1].action) items[k - 1].action();
    current = k;
  }
}

// A menu: a window of items, each with what it does, left with ESC or its last item.
#pragma once

#include <span>

#include "ui/window_stack.h"

struct MenuItem {
  const char* text;
  void (*action)();  // null: an item that does nothing, the menu comes back
};

// What a failed item selection means: the end of the program with "内部エラー(name)",
// or "内部エラー(SelectItem/name)" on standard output and the menu closed.
enum class MenuFailure { kFatal, kReport };

constexpr int kMenuItemMax = 10;

// Runs the menu of items (at most kMenuItemMax, their texts shown in the language in
// use) in the open window w: the bar starts on
// the first item and comes back on the item last chosen after its action; ESC or the
// last item closes w and returns. A window that cannot be saved ends the program with
// "内部エラー(name)".
void RunMenu(WindowNo w, std::span<const MenuItem> items, const char* name, MenuFailure on_failure);

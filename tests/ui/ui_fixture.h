// The console fixture with an empty window stack on a blank screen (function-key row
// hidden, as the program keeps it), and helpers to read the screen back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "console/conio.h"
#include "support/console_headless.h"
#include "support/console_fixture.h"
#include "ui/window_stack.h"

namespace ui_test {

class UiTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    testsupport::ConsoleTest::SetUp();
    conio::HideFunctionKeys();
    conio::textattr(ColourTable[7]);
    conio::clrscr();
  }

  // Keys: each byte of a code page 932 text one key.
  void Type(std::string_view cp932) { console.PushText(cp932); }
  // Runs check when the program reads this far.
  void Then(std::function<void()> check) { console.PushAction(std::move(check)); }

  // length cells of screen row y from column x, in code page 932 as the program's
  // literals are.
  std::string Text(int x, int y, int length) const {
    return console.RowText(y).substr(static_cast<size_t>(x - 1), static_cast<size_t>(length));
  }
  bool Shows(int x, int y, std::string_view cp932) const {
    return Text(x, y, static_cast<int>(cp932.size())) == cp932;
  }
  int Attr(int x, int y) const { return console.Attr(x, y); }
  // True when the cells of row y from x to x + length - 1 all have attribute attr.
  bool AllAttr(int x, int y, int length, int attr) const {
    for (int i = 0; i < length; ++i)
      if (Attr(x + i, y) != attr) return false;
    return true;
  }
  // True when some screen row shows the text (code page 932).
  bool ScreenHas(std::string_view cp932) const {
    for (int y = 1; y <= conio::kScreenHeight; ++y)
      if (console.RowText(y).find(cp932) != std::string::npos) return true;
    return false;
  }
  // The screen in UTF-8, for failure messages.
  std::string Screen() const { return console.ScreenUtf8(); }
};

inline int Length(std::string_view cp932) { return static_cast<int>(cp932.size()); }

}  // namespace ui_test

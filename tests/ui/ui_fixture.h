// A fixture for the window toolkit on the headless console: an empty screen and window
// stack, keys from a script, and a test that runs out of keys fails at once.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "host/conio.h"
#include "host/console_headless.h"
#include "host/sjis.h"
#include "ui/window_stack.h"

namespace ui_test {

struct OutOfKeys {};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conio::SetBackend(&console_);
    console_.SetOutOfKeysHandler([] {
      ADD_FAILURE() << "the program read a key and the script has none left";
      throw OutOfKeys{};
    });
    conio::ResetConsole();
    conio::HideFunctionKeys();
    conio::textattr(ColourTable[7]);
    conio::clrscr();
    InitWindowStack();
  }
  void TearDown() override {
    InitWindowStack();
    conio::SetBackend(nullptr);
  }

  // Keys: each byte of a code page 932 text one key.
  void Type(std::string_view cp932) { console_.PushText(cp932); }
  void Then(std::function<void()> check) { console_.PushAction(std::move(check)); }

  // length bytes (cells) of screen row y from column x, in code page 932 as the
  // program's literals are.
  std::string Text(int x, int y, int length) const {
    return console_.RowText(y).substr(static_cast<size_t>(x - 1), static_cast<size_t>(length));
  }
  // What the screen shows at (x, y), compared with a code page 932 literal.
  bool Shows(int x, int y, std::string_view cp932) const {
    return Text(x, y, static_cast<int>(cp932.size())) == cp932;
  }
  int Attr(int x, int y) const { return console_.Attr(x, y); }
  // True when every cell of row y from x to x + length - 1 has attribute attr.
  bool AllAttr(int x, int y, int length, int attr) const {
    for (int i = 0; i < length; ++i)
      if (Attr(x + i, y) != attr) return false;
    return true;
  }
  std::string Screen() const { return console_.ScreenUtf8(); }

  host::HeadlessConsole console_;
};

inline int Length(std::string_view cp932) { return static_cast<int>(cp932.size()); }

}  // namespace ui_test

/*
 * Plays key scripts into the main menu and looks at the screen between the keys. Type and PushKey
 * queue input and Then queues a check among it, so a script is written in full first and runs only
 * when Run starts the menu. Run also expects that the script was used up and that no window stayed
 * open, which catches a menu that leaves too early or too late.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "dos/pc98_drives.h"
#include "common/program_state.h"
#include "common/cursor_keys.h"
#include "ui/ui_fixture.h"
#include "ui/window_stack.h"

namespace {

using Key = host::HeadlessConsole::Key;
using ui_test::UiTest;

constexpr int kCyanBar = 3 | conio::kReverse;

// Screen row and column of each item: rows 3, 5, 7, 9 of the window, centred in 42.
struct ItemPlace {
  const char* text;
  int x, y;
};
// The columns follow from the 40 cells inside the frame, which start at column 21. リストア takes 8
// cells, so it starts at 21 + (40 - 8) / 2 = 37; 終了 takes 4 and starts at 39.
const ItemPlace kPlaces[] = {
    {"ＫＥＳＴＯＶＡＮの起動", 30, 5},
    {"リストア", 37, 7},
    {"オプションの読み込み／変更／保存", 25, 9},
    {"終了", 39, 11},
};

class MainMenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RedrawScreen();
  }
  // Which item the bar is on, 0 for none.
  int Highlighted() const {
    // A second highlighted item turns the result into -1, which matches no expected item, so two
    // bars at once are reported as an error.
    int found = 0;
    for (int i = 0; i < 4; ++i)
      if (Attr(kPlaces[i].x, kPlaces[i].y) & conio::kReverse) found = found ? -1 : i + 1;
    return found;
  }
  void ExpectBarOn(int item) {
    // The item is captured by value because the check runs after this function has returned.
    Then([this, item] { EXPECT_EQ(Highlighted(), item) << Screen(); });
  }
  void Run() {
    EXPECT_TRUE(RunScripted(MainMenu));
    EXPECT_EQ(console.KeysLeft(), 0u);
    EXPECT_EQ(WindowCount, 0);
  }
};

TEST_F(MainMenuTest, WindowAndItemsStandWhereTheLayoutPutsThem) {
  Then([&] {
    EXPECT_TRUE(Shows(34, 3, "メインメニュー")) << Screen();
    EXPECT_TRUE(AllAttr(20, 3, 42, kCyanBar));
    for (int y = 4; y <= 13; ++y) {
      EXPECT_EQ(Attr(20, y), kCyanBar) << y;
      EXPECT_EQ(Attr(61, y), kCyanBar) << y;
    }
    EXPECT_TRUE(Shows(26, 13, DefaultHelpLine)) << Screen();
    EXPECT_TRUE(AllAttr(21, 13, 40, kCyanBar));
    for (const ItemPlace& p : kPlaces) {
      EXPECT_TRUE(Shows(p.x, p.y, p.text)) << p.y << "\n" << Screen();
      EXPECT_EQ(Attr(p.x - 1, p.y), 15);
    }
    EXPECT_TRUE(AllAttr(30, 5, 22, 15 | conio::kReverse));
    EXPECT_TRUE(Shows(13, 1, TitleLine));
  });
  Type("\x1b");
  Run();
  EXPECT_TRUE(Shows(20, 3, "      ")) << "the menu is closed\n" << Screen();
}

TEST_F(MainMenuTest, EscapeOrTheLastItemLeaveAndTheOthersComeBack) {
  struct Case {
    const char* keys;      // '^' types nothing: the menu is back there
    std::vector<int> bar;  // where the bar stands at each '^'
  };
  // 2 moves the bar down and 8 moves it up, round the ends: a single 8 from item 1 lands on item
  // 4, the same place as 222.
  const Case cases[] = {
      {"\x1b", {}},
      {"222\r", {}},
      {"8\r", {}},
      {"\r\x1b^" "2\r\x1b^" "22\r", {1, 2}},  // item 1 (its input left with ESC), then 2, then 4
      {"22\r\x1b^" "2\r", {3}},               // back from the option menu, the bar is on it
      {"2\r\x1b^" "\x1b", {2}},               // back from the restore menu
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    InitWindowStack();
    ExpectBarOn(1);
    size_t next = 0;
    for (const char* k = c.keys; *k; ++k) {
      // Takes the next expected position, so bar needs one entry for each '^' in keys.
      if (*k == '^') {
        ExpectBarOn(c.bar[next++]);
      } else {
        Type(std::string(1, *k));
      }
    }
    Run();
  }
}

TEST_F(MainMenuTest, CursorKeysMoveTheBarOnceRemapped) {
  RemapCursorKeys(1);
  console.PushKey(Key::kDown);
  console.PushKey(Key::kRight);
  ExpectBarOn(3);
  // The bar goes from 3 to 2 to 1 and then round to 4, since left moves it like up, and right like
  // down.
  console.PushKey(Key::kUp);
  console.PushKey(Key::kLeft);
  console.PushKey(Key::kLeft);
  ExpectBarOn(4);
  console.PushKey(Key::kReturn);
  Run();
}

TEST_F(MainMenuTest, CtrlCAtTheMenuSetsTheFlagAndNothingElse) {
  std::signal(SIGINT, OnBreak);
  std::vector<conio::Cell> before;
  Then([&] {
    const conio::Cell* cells = conio::ScreenCells();
    // A copy, because the cells are compared again after the break.
    before.assign(cells, cells + 80 * 25);
  });
  console.PushBreak();
  Then([&] {
    EXPECT_EQ(BreakFlag, 1);
    EXPECT_EQ(std::memcmp(before.data(), conio::ScreenCells(), before.size() * sizeof(conio::Cell)), 0)
        << Screen();
  });
  Type("2");
  ExpectBarOn(2);
  Type("\x1b");
  Run();
}

TEST_F(MainMenuTest, WithoutAFreeWindowTheMenuReturnsAtOnce) {
  // Uses up all the window slots, so the menu cannot open its own.
  for (int i = 0; i < kWindowMax; ++i) OpenWindow("W", 13, 1, 2, 20, 6, 7, nullptr);
  EXPECT_TRUE(RunScripted(MainMenu));  // reads no key
  EXPECT_EQ(WindowCount, kWindowMax);
}

}  // namespace

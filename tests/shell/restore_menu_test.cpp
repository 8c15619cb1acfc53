#include "shell/restore_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "index/backup_index.h"
#include "index/restore_index.h"
#include "options/options.h"
#include "shell/main_menu.h"
#include "support/drive_sandbox.h"
#include "ui/ui_fixture.h"

using testsupport::DriveSandbox;

namespace {

constexpr const char* kItems[] = {
    "バックアップインデックスの読み込み", "リストアインデックスファイルの読み込み",
    "リストアインデックスの編集",         "リストアインデックスの保存",
    "全リストア",                         "部分リストア",
    "メインメニューに戻る",
};

// The menu window is columns 17 to 64, rows 4 to 19: item i (from 0) on row 6 + 2i,
// centred in its 48 columns.
class RestoreMenuTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::strcpy(Options.RIDirectory, "A:\\");
  }

  // Runs a menu on the keys typed so far; the checks queued among them ran only when
  // the menu read the whole script.
  bool RunScripted(const std::function<void()>& body) {
    const bool returned = UiTest::RunScripted(body);
    EXPECT_EQ(console.KeysLeft(), 0u) << "the menu left part of the script unread";
    return returned;
  }

  // The item (from 1) under the bar; 0 when no item or several are reversed.
  int Current() const {
    int found = 0;
    for (int i = 0; i < 7; ++i) {
      const int x = 17 + (48 - ui_test::Length(kItems[i])) / 2;
      if (!Shows(x, 6 + 2 * i, kItems[i])) return 0;
      if (Attr(x, 6 + 2 * i) & conio::kReverse) {
        if (found) return 0;
        found = i + 1;
      }
    }
    return found;
  }
  // Checks, when the program next reads, that the menu is the top window (of windows)
  // with its bar on item.
  void ExpectCurrent(int item, int windows = 1) {
    Then([this, item, windows] {
      EXPECT_EQ(Current(), item) << Screen();
      EXPECT_EQ(WindowCount, windows);
      EXPECT_TRUE(Shows(17 + (48 - 16) / 2, 4, "リストアメニュー"));
    });
  }

  DriveSandbox sb_{"A=fixed"};
};

TEST_F(RestoreMenuTest, ItemThreeDoesNothingAndEscapeLeaves) {
  ExpectCurrent(1);
  Type("22\r");
  ExpectCurrent(3);
  Type("\r");
  ExpectCurrent(3);
  Type("\x1b");
  ASSERT_TRUE(RunScripted(RestoreMenu));
  EXPECT_EQ(WindowCount, 0);
}

// Each action's windows close again, and the menu comes back on the item chosen last.
TEST_F(RestoreMenuTest, TheMenuComesBackOnTheItemChosenLast) {
  Type("88\r");  // up twice from the first item: 部分リストア, with no backup index
  Then([&] {
    EXPECT_TRUE(Shows(21, 13, "バックアップインデックスリストが空です。")) << Screen();
    EXPECT_EQ(WindowCount, 2);
  });
  Type("\r");
  ExpectCurrent(6);
  Type("88\r");  // リストアインデックスの保存
  Then([&] { EXPECT_EQ(WindowCount, 2) << Screen(); });
  Type("\x1b");
  ExpectCurrent(4);
  Type("\r\x1b");  // again, one RETURN away
  ExpectCurrent(4);
  Type("222\r");
  ASSERT_TRUE(RunScripted(RestoreMenu));
  EXPECT_EQ(WindowCount, 0);
}

// The main menu's item リストア (row 7 of the screen, column 37) opens this menu, and
// the main menu comes back with its bar on that item.
TEST_F(RestoreMenuTest, MainMenuItemTwoOpensIt) {
  Type("2\r");
  ExpectCurrent(1, 2);
  Type("\x1b");
  Then([&] {
    EXPECT_EQ(WindowCount, 1);
    EXPECT_TRUE(Shows(37, 7, "リストア"));
    EXPECT_NE(Attr(37, 7) & conio::kReverse, 0) << Screen();
  });
  Type("22\r");
  ASSERT_TRUE(RunScripted(MainMenu));
  EXPECT_EQ(WindowCount, 0);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/lifecycle_tmux.h"

namespace {

using e2e_ui::ColumnOf;
using e2e_ui::ParseRow;
using Rows = std::vector<std::string>;

const std::string kTitle = reinterpret_cast<const char*>(u8"ＭＩＲＡＬＯＦＴ　リストアユーティリティー　Version 2.02");
const std::string kMenuTitle = reinterpret_cast<const char*>(u8"メインメニュー");
struct Item {
  std::string text;
  int row, column;
};
const Item kItems[] = {
    {reinterpret_cast<const char*>(u8"ＫＥＳＴＯＶＡＮの起動"), 5, 30},
    {reinterpret_cast<const char*>(u8"リストア"), 7, 37},
    {reinterpret_cast<const char*>(u8"オプションの読み込み／変更／保存"), 9, 25},
    {reinterpret_cast<const char*>(u8"終了"), 11, 39},
};

// The program in a tmux pane on a drive map of temporary folders, between two stty -g
// of the pane's terminal; its exit status is written to status.
class MainMenuOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(e2e_ui::StartProgram(pane_));
    ASSERT_TRUE(pane_.WaitFor([](const Rows& rows) { return rows[2].find(kMenuTitle) != std::string::npos; }))
        << Screen();
    ExpectBarOn(1);
  }

  std::string Screen() {
    std::string s;
    for (const std::string& row : pane_.Capture()) s += row + "\n";
    return s;
  }

  // The item whose first cell is in reverse video, 0 for none, -1 for more than one.
  static int Highlighted(const Rows& rows) {
    int found = 0;
    for (int i = 0; i < 4; ++i) {
      const auto cells = ParseRow(rows[kItems[i].row - 1]);
      const size_t x = static_cast<size_t>(kItems[i].column - 1);
      if (x < cells.size() && cells[x].reverse) found = found ? -1 : i + 1;
    }
    return found;
  }
  void ExpectBarOn(int item) {
    EXPECT_TRUE(pane_.WaitFor([item](const Rows& rows) { return Highlighted(rows) == item; }, 10000, true))
        << "the bar is not on item " << item << "\n" << Screen();
  }

  void ExpectNormalEnd() {
    std::string status, before, after;
    ASSERT_TRUE(e2e_ui::WaitForFile(pane_.folder() + "/status", status)) << Screen();
    EXPECT_EQ(status, "0\n");
    e2e_ui::WaitForFile(pane_.folder() + "/before", before);
    e2e_ui::WaitForFile(pane_.folder() + "/after", after);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after) << "the terminal settings were not given back";
  }

  e2e_ui::TmuxPane pane_;
};

TEST_F(MainMenuOnTerminal, TitleAndMenuStandWhereTheLayoutPutsThem) {
  const Rows rows = pane_.Capture();
  EXPECT_EQ(rows[0], std::string(12, ' ') + kTitle) << Screen();
  EXPECT_EQ(ColumnOf(rows[2], kMenuTitle), 34);
  for (const Item& item : kItems) EXPECT_EQ(ColumnOf(rows[item.row - 1], item.text), item.column) << item.text;
  EXPECT_EQ(ColumnOf(rows[12], reinterpret_cast<const char*>(u8"2,4,6,8で移動 RETURNで決定 ESC")), 26);
  // The frame: reverse video from column 20 to 61 on the title row, and at both sides.
  const Rows shown = pane_.Capture(true);
  const auto title_row = ParseRow(shown[2]);
  ASSERT_GE(title_row.size(), 61u);
  for (size_t x = 19; x < 61; ++x) EXPECT_TRUE(title_row[x].reverse) << "column " << x + 1;
  EXPECT_FALSE(title_row[18].reverse);
  for (int y = 4; y <= 13; ++y) {
    const auto cells = ParseRow(shown[static_cast<size_t>(y - 1)]);
    ASSERT_GE(cells.size(), 61u);
    EXPECT_TRUE(cells[19].reverse && cells[60].reverse) << "row " << y;
  }
  pane_.SendKeys({"Escape"});
  ExpectNormalEnd();
}

TEST_F(MainMenuOnTerminal, CursorAndDigitKeysMoveTheBar) {
  struct Step {
    const char* key;
    int bar;
  };
  const Step steps[] = {{"Down", 2}, {"2", 3}, {"Right", 4}, {"6", 1}, {"Up", 4},
                        {"8", 3},    {"Left", 2}, {"4", 1}, {"Left", 4}, {"5", 4}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    pane_.SendKeys({s.key});
    ExpectBarOn(s.bar);
  }
  pane_.SendKeys({"Enter"});  // item 4: the end
  ExpectNormalEnd();
}

TEST_F(MainMenuOnTerminal, OtherItemsComeBackToTheMenuWithTheBarOnThem) {
  pane_.SendKeys({"Down", "Down", "Enter", "Escape"});  // the option menu, left with ESC
  ExpectBarOn(3);
  pane_.SendKeys({"Down"});
  ExpectBarOn(4);
  pane_.SendKeys({"Enter"});
  ExpectNormalEnd();
}

TEST_F(MainMenuOnTerminal, CtrlCNeitherEndsTheProgramNorMarksTheScreen) {
  const Rows before = pane_.Capture();
  pane_.SendKeys({"C-c"});
  pane_.SendKeys({"Down"});
  ExpectBarOn(2);  // still running, and the keys after the break arrive
  EXPECT_EQ(pane_.Capture(), before);
  pane_.SendKeys({"Escape"});
  ExpectNormalEnd();
}

}  // namespace

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/tmux.h"

namespace {

using testsupport::Cells;
using testsupport::ColumnOf;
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
// of the pane's terminal.
class MainMenuOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmux_.StartProgram());
    ASSERT_TRUE(WaitForRows([](const Rows& rows) { return rows[2].find(kMenuTitle) != std::string::npos; }))
        << Screen();
    ExpectBarOn(1);
  }

  // The pane's 25 rows ("" for those it did not give).
  static Rows Padded(Rows rows) {
    rows.resize(25);
    return rows;
  }
  Rows Capture(bool attributes = false) { return Padded(tmux_.Lines(attributes)); }
  bool WaitForRows(const std::function<bool(const Rows&)>& check, bool attributes = false) {
    return tmux_.WaitForLines([&](const Rows& rows) { return check(Padded(rows)); }, 10000, attributes);
  }

  std::string Screen() { return tmux_.Capture(); }

  // The item whose first cell is in reverse video, 0 for none, -1 for more than one.
  static int Highlighted(const Rows& rows) {
    int found = 0;
    for (int i = 0; i < 4; ++i) {
      const auto cells = Cells(rows[kItems[i].row - 1]);
      const size_t x = static_cast<size_t>(kItems[i].column - 1);
      if (x < cells.size() && cells[x].reverse) found = found ? -1 : i + 1;
    }
    return found;
  }
  void ExpectBarOn(int item) {
    EXPECT_TRUE(WaitForRows([item](const Rows& rows) { return Highlighted(rows) == item; }, true))
        << "the bar is not on item " << item << "\n"
        << Screen();
  }

  void ExpectNormalEnd() {
    const int status = tmux_.WaitForExit();
    ASSERT_NE(status, -1) << Screen();
    EXPECT_EQ(status, 0);
    const std::string before = tmux_.ModesBefore();
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, tmux_.ModesAfter()) << "the terminal settings were not given back";
  }

  testsupport::Tmux tmux_;
};

TEST_F(MainMenuOnTerminal, TitleAndMenuStandWhereTheLayoutPutsThem) {
  const Rows rows = Capture();
  EXPECT_EQ(rows[0], std::string(12, ' ') + kTitle) << Screen();
  EXPECT_EQ(ColumnOf(rows[2], kMenuTitle), 34);
  for (const Item& item : kItems) EXPECT_EQ(ColumnOf(rows[item.row - 1], item.text), item.column) << item.text;
  EXPECT_EQ(ColumnOf(rows[12], reinterpret_cast<const char*>(u8"2,4,6,8で移動 RETURNで決定 ESC")), 26);
  // The frame: reverse video from column 20 to 61 on the title row, and at both sides.
  const Rows shown = Capture(true);
  const auto title_row = Cells(shown[2]);
  ASSERT_GE(title_row.size(), 61u);
  for (size_t x = 19; x < 61; ++x) EXPECT_TRUE(title_row[x].reverse) << "column " << x + 1;
  EXPECT_FALSE(title_row[18].reverse);
  for (int y = 4; y <= 13; ++y) {
    const auto cells = Cells(shown[static_cast<size_t>(y - 1)]);
    ASSERT_GE(cells.size(), 61u);
    EXPECT_TRUE(cells[19].reverse && cells[60].reverse) << "row " << y;
  }
  tmux_.SendKeys({"Escape"});
  ExpectNormalEnd();
}

TEST_F(MainMenuOnTerminal, CursorAndDigitKeysMoveTheBar) {
  struct Step {
    const char* key;
    int bar;
  };
  const Step steps[] = {{"Down", 2}, {"2", 3},    {"Right", 4}, {"6", 1},    {"Up", 4},
                        {"8", 3},    {"Left", 2}, {"4", 1},     {"Left", 4}, {"5", 4}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    tmux_.SendKeys({s.key});
    ExpectBarOn(s.bar);
  }
  tmux_.SendKeys({"Enter"});  // item 4: the end
  ExpectNormalEnd();
}

TEST_F(MainMenuOnTerminal, OtherItemsComeBackToTheMenuWithTheBarOnThem) {
  tmux_.SendKeys({"Down", "Down", "Enter", "Escape"});  // the option menu, left with ESC
  ExpectBarOn(3);
  tmux_.SendKeys({"Down"});
  ExpectBarOn(4);
  tmux_.SendKeys({"Enter"});
  ExpectNormalEnd();
}

// What rows captured with attributes show: each cell's text and whether it is in
// reverse video, the plain blanks that end a row left out (a cell written blank and
// one never written look the same).
std::vector<std::vector<std::pair<std::string, bool>>> Shown(const Rows& rows) {
  std::vector<std::vector<std::pair<std::string, bool>>> shown;
  for (const std::string& row : rows) {
    std::vector<std::pair<std::string, bool>> cells;
    for (const testsupport::Cell& c : Cells(row)) cells.emplace_back(c.text, c.reverse);
    while (!cells.empty() && cells.back() == std::pair<std::string, bool>(" ", false)) cells.pop_back();
    shown.push_back(std::move(cells));
  }
  return shown;
}

// A menu over the main menu, closed, leaves every cell as it was before it opened, its
// rendition too: only the cells that differ are sent, in runs and gaps written or
// erased across cells of other renditions.
TEST_F(MainMenuOnTerminal, AClosedMenuLeavesTheScreenAsItWas) {
  const std::string restore_title = reinterpret_cast<const char*>(u8"リストアメニュー");
  const std::string option_title = reinterpret_cast<const char*>(u8"オプションメニュー");
  struct Menu {
    std::vector<std::string> to_item;
    const std::string& title;
  } const menus[] = {{{"Down"}, restore_title}, {{"Down"}, option_title}};
  for (const Menu& m : menus) {
    SCOPED_TRACE(m.title);
    tmux_.SendKeys(m.to_item);
    ASSERT_TRUE(WaitForRows([](const Rows& rows) { return Highlighted(rows) > 0; }, true)) << Screen();
    const Rows before = Capture(true);
    tmux_.SendKeys({"Enter"});
    ASSERT_TRUE(WaitForRows([&](const Rows& rows) { return rows[3].find(m.title) != std::string::npos; })) << Screen();
    tmux_.SendKeys({"Escape"});
    ASSERT_TRUE(WaitForRows([&](const Rows& rows) { return Shown(rows) == Shown(before); }, true))
        << "before:\n"
        << testing::PrintToString(before) << "\nafter:\n"
        << testing::PrintToString(Capture(true));
  }
  tmux_.SendKeys({"Down", "Enter"});  // item 4: the end
  ExpectNormalEnd();
}

TEST_F(MainMenuOnTerminal, CtrlCNeitherEndsTheProgramNorMarksTheScreen) {
  const Rows before = Capture();
  tmux_.SendKeys({"C-c"});
  tmux_.SendKeys({"Down"});
  ExpectBarOn(2);  // still running, and the keys after the break arrive
  EXPECT_EQ(Capture(), before);
  tmux_.SendKeys({"Escape"});
  ExpectNormalEnd();
}

}  // namespace

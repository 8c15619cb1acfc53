#include "ui/window_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/program_state.h"
#include "ui/ui_fixture.h"

namespace {

using ui_test::UiTest;
using ui_test::Length;

constexpr int R = conio::kReverse;
constexpr int kWhite = 15;  // the attribute the fixture clears the screen with

struct Rect {
  int left, top, right, bottom;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

std::vector<conio::Cell> Snapshot() {
  const conio::Cell* cells = conio::ScreenCells();
  return {cells, cells + conio::kScreenWidth * conio::kScreenHeight};
}

bool SameScreen(const std::vector<conio::Cell>& a, const std::vector<conio::Cell>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) return false;
  return true;
}

class WindowStackTest : public UiTest {
 protected:
  // The side columns and the bottom row are blanks in the bar attribute; the inside
  // is blank in attribute body (not checked when body is negative).
  void ExpectFrame(Rect r, int bar, int body) {
    for (int y = r.top + 1; y <= r.bottom; ++y) {
      EXPECT_EQ(Attr(r.left, y), bar) << "row " << y;
      EXPECT_EQ(Attr(r.right, y), bar) << "row " << y;
      EXPECT_TRUE(Shows(r.left, y, " ") && Shows(r.right, y, " ")) << Screen();
    }
    EXPECT_TRUE(AllAttr(r.left + 1, r.bottom, r.width() - 2, bar)) << Screen();
    for (int y = r.top + 1; y < r.bottom; ++y)
      EXPECT_TRUE(AllAttr(r.left + 1, y, r.width() - 2, body) || body < 0) << "row " << y;
  }
};

struct TitleCase {
  const char* title;
  const char* shown;  // what row 1 shows of it
  int start;          // its window column
};

TEST_F(WindowStackTest, TitleIsCentredOrCutAndPaddedInTheBarAttribute) {
  const TitleCase cases[] = {
      {"AB", "AB", 5},
      {"ABC", "ABC", 4},                  // (10 - 3) / 2 + 1
      {"ABCDEFGHI", "ABCDEFGHI", 1},      // W - 1 bytes: no padding, last cell as cleared
      {"ABCDEFGHIJ", "ABCDEFGHIJ", 1},
      {"ABCDEFGHIJKL", "ABCDEFGHIJ", 1},  // cut to the width
      {"Aアイウエオ", "Aアイウエ", 1},    // cut before a character that would not fit
  };
  const Rect r{11, 5, 20, 8};
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.title);
    InitWindowStack();
    conio::window(1, 1, 80, 25);
    conio::textattr(kWhite);
    conio::clrscr();
    // Frame colour 5 (cyan): the bar is reverse, the title plain.
    const WindowNo w = OpenWindow(c.title, 5, r.left, r.top, r.right, r.bottom, 7, nullptr);
    ASSERT_EQ(w, 0);
    EXPECT_STREQ(WindowSlots[w].Title.get(), c.shown);
    const int length = Length(c.shown);
    EXPECT_TRUE(Shows(r.left + c.start - 1, r.top, c.shown)) << Screen();
    for (int col = 1; col <= r.width(); ++col) {
      const int x = r.left + col - 1;
      int expected;
      if (col < c.start) {
        expected = 3 | R;
      } else if (col < c.start + length) {
        expected = 3;
      } else {
        expected = c.start > 1 ? (3 | R) : kWhite;
      }
      EXPECT_EQ(Attr(x, r.top), expected) << "column " << col;
      if (col < c.start || col >= c.start + length) {
        EXPECT_TRUE(Shows(x, r.top, " "));
      }
    }
    ExpectFrame(r, 3 | R, 15);
  }
}

TEST_F(WindowStackTest, HelpTextIsCentredInTheBottomBarOrLeftOut) {
  struct HelpCase {
    const char* help;
    int start;  // window column of the help text, 0 for a blank bar
  };
  const HelpCase cases[] = {
      {nullptr, 0},
      {"HELP", 9},                 // inner 18, d = 14: 7 blanks before
      {"ABCDE", 8},                // d = 13: 6 before, 7 after
      {"ああああああああ12", 2},  // exactly the inner width
      {"ああああああああ123", 0},  // one byte too long
  };
  const Rect r{11, 5, 30, 9};
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.help ? c.help : "none");
    InitWindowStack();
    ASSERT_EQ(OpenWindow("T", 13, r.left, r.top, r.right, r.bottom, 7, c.help), 0);
    const std::string bottom = Text(r.left + 1, r.bottom, r.width() - 2);
    std::string expected(static_cast<size_t>(r.width() - 2), ' ');
    if (c.start > 0) expected.replace(static_cast<size_t>(c.start - 2), std::strlen(c.help), c.help);
    EXPECT_EQ(bottom, expected);
    ExpectFrame(r, 3 | R, 15);
    EXPECT_TRUE(Shows(r.right, r.bottom, " "));
  }
}

TEST_F(WindowStackTest, ColourIndexGivesBarTitleAndBodyAttributes) {
  struct ColourCase {
    ColourIndex frame, body;
    int bar, title, body_attr;
  };
  const ColourCase cases[] = {
      {13, 7, 3 | R, 3 | R, 15},   // cyan reverse frame, white text
      {12, 7, 2 | R, 2 | R, 15},   // green
      {14, 7, 14 | R, 14 | R, 15},  // yellow: the message boxes
      {5, 3, 3 | R, 3, 5},         // below 8 the title is plain; magenta body
      {2, 15, 4 | R, 4, 15 | R},   // red; a body from 8 on is reverse
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " body " << c.body);
    InitWindowStack();
    const WindowNo w = OpenWindow("TITLE", c.frame, 1, 2, 20, 6, c.body, nullptr);
    ASSERT_EQ(w, 0);
    EXPECT_EQ(Attr(1, 2), c.bar);
    EXPECT_EQ(Attr(8, 2), c.title);
    EXPECT_TRUE(Shows(8, 2, "TITLE"));
    EXPECT_EQ(WindowSlots[w].Record->attribute, c.body_attr);
    conio::text_info info;
    conio::gettextinfo(&info);
    EXPECT_EQ(info.attribute, c.body_attr);
    EXPECT_EQ(info.winleft, 1);
    EXPECT_EQ(info.wintop, 2);
    EXPECT_EQ(info.winright, 20);
    EXPECT_EQ(info.winbottom, 6);
    ExpectFrame({1, 2, 20, 6}, c.bar, -1);  // the inside keeps the attribute it was cleared with
  }
}

TEST_F(WindowStackTest, TenWindowsOpenTheEleventhFailsAndLeavesTheScreen) {
  for (int i = 0; i < kWindowMax; ++i) {
    EXPECT_EQ(OpenWindow("W", 13, 1 + i * 2, 2 + i, 30 + i * 2, 8 + i, 7, nullptr), i);
    EXPECT_EQ(CurrentWindow, i);
  }
  EXPECT_EQ(WindowCount, kWindowMax);
  const auto before = Snapshot();
  EXPECT_EQ(OpenWindow("ELEVEN", 13, 40, 15, 70, 20, 7, nullptr), -1);
  EXPECT_TRUE(SameScreen(before, Snapshot())) << Screen();
  EXPECT_EQ(WindowCount, kWindowMax);
  EXPECT_EQ(CurrentWindow, 9);

  CloseWindow(4);  // the freed slot is the lowest free one
  EXPECT_EQ(OpenWindow("OFF", 13, 0, 15, 70, 20, 7, nullptr), -1);  // not on the screen
  EXPECT_EQ(OpenWindow("OFF", 13, 40, 15, 81, 26, 7, nullptr), -1);
  EXPECT_EQ(WindowCount, kWindowMax - 1);
  EXPECT_EQ(OpenWindow("AGAIN", 13, 40, 15, 70, 20, 7, nullptr), 4);
  EXPECT_EQ(WindowOrder[0], 4);
  EXPECT_EQ(WindowOrder[1], 9);
}

class StackOfThree : public WindowStackTest {
 protected:
  void SetUp() override {
    WindowStackTest::SetUp();
    RedrawScreen();
    a_ = Open("A", {5, 5, 40, 15});
    b_ = Open("B", {20, 8, 60, 18});
    c_ = Open("C", {30, 10, 70, 20});
  }
  // Opens a window and writes its name three times inside at (2, 2), saved.
  WindowNo Open(const char* name, Rect r) {
    const WindowNo w = OpenWindow(name, 13, r.left, r.top, r.right, r.bottom, 7, DefaultHelpLine);
    conio::gotoxy(2, 2);
    conio::cprintf("%s%s%s", name, name, name);
    SaveWindow(w);
    return w;
  }
  WindowNo a_, b_, c_;
};

TEST_F(StackOfThree, ClosingAWindowBelowTheTopKeepsTheOnesAboveIt) {
  CloseWindow(b_);
  EXPECT_EQ(WindowCount, 2);
  EXPECT_EQ(WindowOrder[0], c_);
  EXPECT_EQ(WindowOrder[1], a_);
  EXPECT_TRUE(Shows(6, 6, "AAA")) << Screen();
  EXPECT_TRUE(Shows(21, 9, "   ")) << Screen();  // where B's text was: inside A now
  EXPECT_TRUE(Shows(31, 11, "CCC")) << Screen();
  EXPECT_TRUE(Shows(50, 10, "C"));                // C's title bar
  EXPECT_EQ(Attr(60, 18), 15);                     // B's bottom-right corner: inside C
  EXPECT_EQ(CurrentWindow, c_);
  conio::text_info info;
  conio::gettextinfo(&info);
  EXPECT_EQ(info.winleft, 30);
  EXPECT_EQ(info.winbottom, 20);
  EXPECT_EQ(info.attribute, 15);
  EXPECT_EQ(SaveWindow(a_), -1);
  EXPECT_EQ(SaveWindow(c_), 0);
}

TEST_F(StackOfThree, OnlyTheTopWindowIsSavedOrClearedAndUnsavedDrawingGoes) {
  const auto before = Snapshot();
  EXPECT_EQ(SaveWindow(b_), -1);
  EXPECT_EQ(ClearWindow(a_), -1);
  EXPECT_EQ(SaveWindow(7), -1);
  EXPECT_TRUE(SameScreen(before, Snapshot()));

  conio::gotoxy(2, 3);
  conio::cputs("UNSAVED");
  EXPECT_TRUE(Shows(31, 12, "UNSAVED"));
  RedrawScreen();
  EXPECT_TRUE(Shows(31, 12, "       ")) << Screen();
  EXPECT_TRUE(SameScreen(before, Snapshot())) << Screen();

  EXPECT_EQ(ClearWindow(c_), 0);
  RedrawScreen();
  EXPECT_TRUE(Shows(31, 11, "   ")) << Screen();
  EXPECT_TRUE(Shows(50, 10, "C"));
  ExpectFrame({30, 10, 70, 20}, 3 | R, 15);
}

TEST_F(StackOfThree, RedrawScreenRepaintsEverythingAfterTheScreenWasWrittenOver) {
  const auto before = Snapshot();
  // An outside program: scrolls the whole screen and shows the function-key row.
  conio::window(1, 1, 80, 25);
  for (int i = 0; i < 40; ++i) conio::cprintf("line %d of an outside program\r\n", i);
  conio::ShowFunctionKeys();
  ASSERT_FALSE(SameScreen(before, Snapshot()));

  EXPECT_EQ(RedrawScreen(), 0);
  EXPECT_TRUE(SameScreen(before, Snapshot())) << Screen();
  EXPECT_FALSE(conio::FunctionKeysShown());
  EXPECT_EQ(CurrentWindow, c_);
  conio::text_info info;
  conio::gettextinfo(&info);
  EXPECT_EQ(info.winleft, 30);
  EXPECT_EQ(info.wintop, 10);
  EXPECT_EQ(info.attribute, 15);
}

TEST_F(WindowStackTest, RedrawScreenWithoutWindowsPaintsTheTitleRowAndFails) {
  conio::cputs("something");
  conio::ShowFunctionKeys();
  EXPECT_EQ(RedrawScreen(), -1);
  EXPECT_FALSE(conio::FunctionKeysShown());
  const int length = Length(TitleLine);
  const int start = (80 - length) / 2 + 1;
  EXPECT_EQ(start, 13);
  EXPECT_TRUE(Shows(start, 1, TitleLine)) << Screen();
  EXPECT_TRUE(AllAttr(start, 1, length, 14 | R));
  EXPECT_TRUE(Shows(1, 1, "            "));
  EXPECT_TRUE(Shows(1, 2, "         "));
  EXPECT_EQ(Attr(1, 2), 15);
  conio::text_info info;
  conio::gettextinfo(&info);
  EXPECT_EQ(info.attribute, 15);
}

}  // namespace

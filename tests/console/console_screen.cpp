// The layout rules of the console: windows, cursor, wrapping, scrolling, double-byte
// characters, control bytes, rectangles and the function-key row.
#include <cstring>
#include <string>
#include <vector>

#include "support/console_fixture.h"
#include "console/conio.h"

namespace {

using testsupport::ConsoleTest;

class ConsoleScreen : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    conio::HideFunctionKeys();
  }
  std::string Cells(int x, int y, int n) const { return console.RowText(y).substr(x - 1, n); }
  void Cursor(int& x, int& y) const { conio::CursorPosition(x, y); }
  // Fills the whole screen with '.' so that writes outside a window would show.
  static void Dots() {
    conio::window(1, 1, 80, 25);
    for (int i = 0; i < 80 * 25 - 1; ++i) conio::putch('.');
  }
};

TEST_F(ConsoleScreen, OutputWrapsAtTheWindowsRightEdge) {
  Dots();
  conio::window(10, 5, 14, 7);
  conio::cputs("ABCDEFG");
  EXPECT_EQ(Cells(9, 5, 7), ".ABCDE.");
  EXPECT_EQ(Cells(9, 6, 7), ".FG....");
  conio::text_info info;
  conio::gettextinfo(&info);
  EXPECT_EQ(info.curx, 3);
  EXPECT_EQ(info.cury, 2);
}

TEST_F(ConsoleScreen, OutputScrollsTheWindowUpAtItsBottom) {
  Dots();
  conio::window(10, 5, 14, 6);
  conio::textattr(4);
  conio::cputs("AAAAABBBB");
  EXPECT_EQ(Cells(10, 5, 5), "AAAAA");
  // Writing the bottom-right cell moves the cursor past the bottom: the window scrolls.
  conio::cputs("BCC");
  EXPECT_EQ(Cells(9, 4, 7), ".......");
  EXPECT_EQ(Cells(9, 5, 7), ".BBBBB.");
  EXPECT_EQ(Cells(9, 6, 7), ".CC   .");
  EXPECT_EQ(Cells(9, 7, 7), ".......");
  EXPECT_EQ(console.Attr(14, 6), 4);  // the new row is blank in the current attribute
  int x, y;
  Cursor(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 6);
  // A line feed on the bottom row scrolls too.
  conio::cputs("\n");
  EXPECT_EQ(Cells(10, 5, 5), "CC   ");
  EXPECT_EQ(Cells(10, 6, 5), "     ");
}

TEST_F(ConsoleScreen, DoubleByteCharacterNeverStartsInTheLastColumn) {
  Dots();
  conio::window(1, 1, 5, 3);
  conio::clrscr();
  conio::cputs("ABCDあ");
  EXPECT_EQ(Cells(1, 1, 6), "ABCD .");
  EXPECT_EQ(Cells(1, 2, 2), "あ");
  // One that ends in the last column fits, and the next output goes on a row below.
  conio::clrscr();
  conio::cputs("ABCいZ");
  EXPECT_EQ(Cells(1, 1, 5), "ABCい");
  EXPECT_EQ(Cells(1, 2, 1), "Z");
}

TEST_F(ConsoleScreen, ControlBytes) {
  struct Case {
    const char* output;
    const char* row1;
    const char* row2;
    int bells;
  };
  const Case cases[] = {
      {"AB\bC", "AC    ", "      ", 0},   // BS moves one cell left
      {"\bX", "X     ", "      ", 0},     // but not past the left edge
      {"AB\rC", "CB    ", "      ", 0},   // CR goes to the left edge
      {"AB\nC", "AB    ", "  C   ", 0},   // LF goes down, staying in the column
      {"A\aB\a", "AB    ", "      ", 2},  // BEL rings and writes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    conio::ResetConsole();
    conio::HideFunctionKeys();
    const int bells = console.BellCount();
    conio::window(3, 2, 20, 5);
    conio::cputs(c.output);
    EXPECT_EQ(Cells(3, 2, 6), c.row1);
    EXPECT_EQ(Cells(3, 3, 6), c.row2);
    EXPECT_EQ(Cells(1, 2, 2), "  ");
    EXPECT_EQ(console.BellCount() - bells, c.bells);
  }
}

TEST_F(ConsoleScreen, OverwrittenHalfOfADoubleByteCharacterShowsBlank) {
  conio::cputs("あい");
  conio::gotoxy(1, 1);
  conio::putch('X');  // over the left half of あ
  conio::gotoxy(4, 1);
  conio::putch('Y');  // over the right half of い
  EXPECT_EQ(Cells(1, 1, 4), "X  Y");
  // A lead byte that no trail byte follows is an orphan too.
  conio::gotoxy(1, 2);
  conio::cputs("\x82\nQ");
  EXPECT_EQ(Cells(1, 2, 2), "  ");
  EXPECT_EQ(Cells(2, 3, 1), "Q");
}

TEST_F(ConsoleScreen, EmptyOrOffScreenWindowIsIgnored) {
  conio::window(10, 5, 20, 8);
  conio::gotoxy(3, 2);
  const int rejected[][4] = {{12, 5, 11, 8}, {10, 7, 20, 6}, {0, 5, 20, 8}, {10, 0, 20, 8},
                             {10, 5, 81, 8}, {10, 5, 20, 26}, {81, 26, 90, 30}};
  for (const auto& r : rejected) {
    conio::window(r[0], r[1], r[2], r[3]);
    conio::text_info info;
    conio::gettextinfo(&info);
    EXPECT_EQ(info.winleft, 10);
    EXPECT_EQ(info.wintop, 5);
    EXPECT_EQ(info.winright, 20);
    EXPECT_EQ(info.winbottom, 8);
    EXPECT_EQ(info.curx, 3);
    EXPECT_EQ(info.cury, 2);
  }
  // A one-cell window is a window.
  conio::window(80, 25, 80, 25);
  conio::text_info info;
  conio::gettextinfo(&info);
  EXPECT_EQ(info.winleft, 80);
  EXPECT_EQ(info.wintop, 25);
}

TEST_F(ConsoleScreen, GotoxyIsWindowRelativeAndIgnoresCellsOutside) {
  conio::window(10, 5, 19, 9);
  int x, y;
  Cursor(x, y);
  EXPECT_EQ(x, 10);  // window() homes the cursor
  EXPECT_EQ(y, 5);
  conio::gotoxy(10, 5);
  Cursor(x, y);
  EXPECT_EQ(x, 19);
  EXPECT_EQ(y, 9);
  const int outside[][2] = {{0, 1}, {1, 0}, {11, 1}, {1, 6}, {-3, 2}};
  for (const auto& p : outside) {
    conio::gotoxy(p[0], p[1]);
    Cursor(x, y);
    EXPECT_EQ(x, 19);
    EXPECT_EQ(y, 9);
  }
}

TEST_F(ConsoleScreen, ClrscrBlanksTheWindowInTheCurrentAttribute) {
  Dots();
  conio::window(3, 3, 6, 4);
  conio::textattr(5 | conio::kReverse);
  conio::clrscr();
  EXPECT_EQ(Cells(2, 3, 6), ".    .");
  EXPECT_EQ(Cells(2, 4, 6), ".    .");
  EXPECT_EQ(Cells(2, 5, 6), "......");
  EXPECT_EQ(console.Attr(3, 3), 5 | conio::kReverse);
  EXPECT_EQ(console.Attr(2, 3), conio::kNormalAttribute);
  int x, y;
  Cursor(x, y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 3);
}

TEST_F(ConsoleScreen, GettextPuttextRoundTrip) {
  conio::textattr(2);
  conio::cputs("plain ");
  conio::textattr(14 | conio::kReverse);
  conio::cputs("かな");
  const int l = 3, t = 1, r = 12, b = 2;
  std::vector<conio::Cell> image((r - l + 1) * (b - t + 1));
  ASSERT_EQ(conio::gettext(l, t, r, b, image.data()), 1);
  const std::vector<conio::Cell> before(conio::ScreenCells(), conio::ScreenCells() + 80 * 25);
  conio::textattr(conio::kNormalAttribute);
  conio::clrscr();
  conio::cputs("something else entirely");
  // Put back where it was: the rectangle is as before, the double-byte characters and
  // attributes included.
  ASSERT_EQ(conio::puttext(l, t, r, b, image.data()), 1);
  for (int y = t; y <= b; ++y) {
    const size_t at = (y - 1) * 80 + (l - 1);
    const size_t bytes = (r - l + 1) * sizeof(conio::Cell);
    EXPECT_EQ(std::memcmp(&before[at], conio::ScreenCells() + at, bytes), 0);
  }
  EXPECT_EQ(Cells(1, 1, 12), "soain かな  ");
  EXPECT_EQ(console.Attr(7, 1), 14 | conio::kReverse);
  // Elsewhere on the screen it shows the same.
  ASSERT_EQ(conio::puttext(40, 20, 49, 21, image.data()), 1);
  EXPECT_EQ(Cells(40, 20, 10), "ain かな  ");
}

TEST_F(ConsoleScreen, RectangleOffTheScreenIsRefused) {
  conio::Cell cell{'#', 1};
  const int rejected[][4] = {{0, 1, 1, 1}, {80, 25, 81, 25}, {5, 5, 4, 5}, {1, 26, 1, 26}};
  for (const auto& r : rejected) {
    EXPECT_EQ(conio::gettext(r[0], r[1], r[2], r[3], &cell), 0);
    EXPECT_EQ(conio::puttext(r[0], r[1], r[2], r[3], &cell), 0);
  }
  EXPECT_EQ(cell.ch, '#');
  EXPECT_EQ(Cells(1, 1, 80), std::string(80, ' '));
}

TEST_F(ConsoleScreen, FunctionKeyRowTakesRow25WhileShown) {
  conio::window(1, 25, 80, 25);
  conio::cputs("HIDDEN UNDER THE LABELS");
  conio::ShowFunctionKeys();
  EXPECT_TRUE(conio::FunctionKeysShown());
  const std::string row = console.RowText(25);
  EXPECT_EQ(row.find("HIDDEN"), std::string::npos);
  EXPECT_EQ(row.substr(2, 6), "f･1   ");
  EXPECT_EQ(row.substr(69, 6), "f･10  ");
  EXPECT_TRUE(console.Attr(3, 25) & conio::kReverse);
  EXPECT_EQ(conio::ScreenCells()[24 * 80].ch, 'H');  // the row itself is kept
  conio::HideFunctionKeys();
  EXPECT_FALSE(conio::FunctionKeysShown());
  EXPECT_EQ(console.RowText(25).substr(0, 6), "HIDDEN");
}

TEST_F(ConsoleScreen, TextmodeClearsTheWholeScreenAndResetsTheWindow) {
  Dots();
  conio::window(5, 5, 10, 10);
  conio::textattr(3);
  conio::textmode(0);
  conio::text_info info;
  conio::gettextinfo(&info);
  EXPECT_EQ(info.winleft, 1);
  EXPECT_EQ(info.wintop, 1);
  EXPECT_EQ(info.winright, 80);
  EXPECT_EQ(info.winbottom, 25);
  EXPECT_EQ(info.attribute, conio::kNormalAttribute);
  EXPECT_EQ(info.screenwidth, 80);
  EXPECT_EQ(info.screenheight, 25);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(console.RowText(row), std::string(80, ' '));
}

TEST_F(ConsoleScreen, CursorShape) {
  EXPECT_TRUE(conio::CursorVisible());
  const unsigned before = conio::Revision();
  conio::_setcursortype(0);
  EXPECT_FALSE(conio::CursorVisible());
  EXPECT_NE(conio::Revision(), before);
  conio::_setcursortype(1);
  EXPECT_TRUE(conio::CursorVisible());
}

}  // namespace

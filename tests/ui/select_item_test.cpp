#include "ui/select_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ui_fixture.h"

namespace {

using ui_test::UiTest;
using ui_test::Length;

constexpr int kLeft = 20, kTop = 2, kRight = 61;  // 42 columns wide
constexpr int kBody = 15, kBar = 15 | conio::kReverse;

class SelectItemTest : public UiTest {
 protected:
  WindowNo Open(int height) { return OpenWindow("MENU", 13, kLeft, kTop, kRight, kTop + height - 1, 7, DefaultHelpLine); }
};

struct LayoutCase {
  int height, items, first_row, spacing;
};

TEST_F(SelectItemTest, ItemsAreSpreadOverTheRowsOfTheWindow) {
  const LayoutCase cases[] = {
      {11, 4, 3, 2},   // the main menu
      {16, 7, 3, 2},   // the restore menu
      {13, 5, 3, 2},   // the option menu
      {23, 20, 3, 1},  // a full page of the file selector
      {23, 2, 3, 10},  // an empty page: 21 / 2
      {6, 5, 2, 1},    // H - 1 items: no gap, the last on the bottom bar
      {6, 4, 3, 1},    // H - 2 items: gap 1, the last on the bottom bar
      {23, 1, 3, 21},  // one item in a tall window
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "H " << c.height << ", " << c.items << " items");
    InitWindowStack();
    const WindowNo w = Open(c.height);
    std::vector<std::string> texts;
    for (int i = 0; i < c.items; ++i) texts.push_back("ITEM" + std::to_string(i + 10));
    std::vector<const char*> items;
    for (const std::string& t : texts) items.push_back(t.c_str());
    items.push_back(nullptr);

    Then([&] {
      for (int i = 0; i < c.items; ++i) {
        const int y = kTop + c.first_row - 1 + i * c.spacing;
        EXPECT_TRUE(Shows(kLeft + 18, y, texts[i])) << "item " << i << "\n" << Screen();
        EXPECT_TRUE(AllAttr(kLeft + 18, y, 6, i == 0 ? kBar : kBody)) << "item " << i;
      }
    });
    Type("\r");
    EXPECT_EQ(SelectItem(w, items.data(), 0, 0), 1);
  }
}

TEST_F(SelectItemTest, ItemsAreCentredOrInColumnTwo) {
  struct ColumnCase {
    const char* item;
    int align, column;
  };
  const ColumnCase cases[] = {
      {"ABC", 0, 20},       // (42 - 3) / 2 + 1
      {"ABCD", 0, 20},
      {"リストア", 0, 18},  // eight bytes
      {"ABC", -1, 2},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNO", 0, 1},     // W - 1 bytes
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQ", 0, 1},   // longer than W
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.item);
    InitWindowStack();
    const WindowNo w = Open(11);
    const char* items[] = {c.item, nullptr};
    Then([&] {
      EXPECT_TRUE(Shows(kLeft + c.column - 1, kTop + 2, std::string(c.item).substr(0, 42 - c.column + 1)))
          << Screen();
      EXPECT_EQ(Attr(kLeft + c.column - 1, kTop + 2), kBar);
      if (c.column > 2) {  // column 1 is the frame
        EXPECT_EQ(Attr(kLeft + c.column - 2, kTop + 2), kBody);
      }
    });
    Type("\x1b");
    EXPECT_EQ(SelectItem(w, items, 0, c.align), 0);
  }
}

struct KeyCase {
  int initial;
  const char* keys;
  int result;
};

TEST_F(SelectItemTest, DigitKeysMoveTheBarRoundAndReturnOrEscapeEnd) {
  const KeyCase cases[] = {
      {0, "\r", 1},
      {0, "8\r", 4},      // up from the first item: the last
      {0, "4\r", 4},
      {3, "2\r", 1},      // down from the last item: the first
      {3, "6\r", 1},
      {0, "2222\r", 1},
      {0, "26\r", 3},
      {0, "2\x38\r", 1},
      {2, "\r", 3},
      {1, "88\r", 4},
      {0, "3579aZ\t \x01\x7f\x8f\xff\x0b\x0a\r", 1},  // ignored keys
      {2, "22\x1b", 0},
      {0, "\x1b", 0},
      {4, "\r", 1},  // a start beyond the list is taken as the first item
      {-1, "8\r", 4},
  };
  const char* items[] = {"ONE", "TWO", "THREE", "FOUR", nullptr};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "initial " << c.initial << ", keys " << testing::PrintToString(c.keys));
    InitWindowStack();
    const WindowNo w = Open(11);
    Type(c.keys);
    EXPECT_EQ(SelectItem(w, items, c.initial, 0), c.result);
    EXPECT_EQ(console.KeysLeft(), 0u);
  }
}

TEST_F(SelectItemTest, OnlyTheItemUnderTheBarIsReversedAndOnlyItsCells) {
  const WindowNo w = Open(11);
  const char* items[] = {"ONE", "TWO", "THREE", "FOUR", nullptr};
  // Centred in 42 columns: ONE and TWO at column 20, THREE at 19, FOUR at 20.
  Type("2");
  Then([&] {
    EXPECT_TRUE(AllAttr(kLeft + 19, kTop + 2, 3, kBody)) << "ONE";
    EXPECT_TRUE(AllAttr(kLeft + 19, kTop + 4, 3, kBar)) << "TWO";
    EXPECT_EQ(Attr(kLeft + 18, kTop + 4), kBody);
    EXPECT_EQ(Attr(kLeft + 22, kTop + 4), kBody);
    EXPECT_TRUE(AllAttr(kLeft + 18, kTop + 6, 5, kBody)) << "THREE";
  });
  Type("\r");
  EXPECT_EQ(SelectItem(w, items, 0, 0), 2);
  // After the choice no item is reversed.
  EXPECT_TRUE(AllAttr(kLeft + 19, kTop + 4, 3, kBody));
}

TEST_F(SelectItemTest, EmptyListOrTooFewRowsFail) {
  const WindowNo w = Open(6);
  conio::gotoxy(2, 2);
  conio::cputs("DRAWN");
  const char* none[] = {nullptr};
  EXPECT_EQ(SelectItem(w, none, 0, 0), -1);
  EXPECT_TRUE(Shows(kLeft + 1, kTop + 1, "DRAWN")) << "an empty list leaves the window alone";

  const char* six[] = {"1", "2", "3", "4", "5", "6", nullptr};
  EXPECT_EQ(SelectItem(w, six, 0, 0), -1);
  EXPECT_TRUE(Shows(kLeft + 1, kTop + 1, "     ")) << "too many items leave the inside blank";
  EXPECT_TRUE(Shows(kLeft + 19, kTop, "MENU"));

  EXPECT_EQ(SelectItem(5, six, 0, 0), -1);  // not open
}

}  // namespace

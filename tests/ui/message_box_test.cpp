/*
 * Shows message boxes on the headless console and reads back the window record, screen cells, bell
 * count and unread keys. With an answer buffer ShowMessage waits for a key, closes its box and
 * returns 0, so keys and checks of the open box must be queued before the call. With a null buffer
 * it returns at once with the window number, and the box stays up until CloseWindow. Cases that
 * share a test start again from an empty window stack.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "ui/ui_fixture.h"

namespace {

using ui_test::UiTest;
using ui_test::Length;

// The title row, sides and bottom bar carry this attribute; the message text inside is plain 15.
constexpr int kFrame = 14 | conio::kReverse;

class MessageBoxTest : public UiTest {};

// The corners are inclusive screen positions counted from 1, so 34 to 46 is 13 columns. The lines
// come without the closing null, which the test adds.
struct BoxCase {
  std::vector<const char*> lines;
  int left, top, right, bottom;
};

// Height is the number of lines plus 2, and the box starts at (25 - height) / 2 + 1: two lines
// give 4 rows from row 11.
TEST_F(MessageBoxTest, BoxIsSizedByTheLongestLineAndCentred) {
  const BoxCase cases[] = {
      {{}, 34, 12, 46, 13},                       // 13 x 2: title and bottom bar only
      {{"ABC"}, 34, 12, 46, 14},                  // shorter than "Push RETURN": 11 columns inside
      {{"ABCDEFGHIJK", "A"}, 34, 11, 46, 14},
      {{"ディスクを入れてください。", "12345678901234567890123456789012"}, 24, 11, 57, 14},
      {{"1", "2", "3", "4", "5"}, 34, 10, 46, 16},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines.size() << " lines");
    InitWindowStack();
    std::vector<const char*> list = c.lines;
    list.push_back(nullptr);
    const WindowNo w = ShowMessage(list.data(), nullptr, kMessageNotice);
    ASSERT_GE(w, 0);
    const WindowRecord* r = WindowRecordOf(w);
    EXPECT_EQ(r->winleft, c.left);
    EXPECT_EQ(r->wintop, c.top);
    EXPECT_EQ(r->winright, c.right);
    EXPECT_EQ(r->winbottom, c.bottom);
    EXPECT_EQ(Attr(c.left, c.top), kFrame);
    EXPECT_EQ(Attr(c.right, c.bottom), kFrame);
    const int inner = c.right - c.left - 1;  // M
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const int length = Length(c.lines[i]);
      // For "ABC" in the 11 inner columns this is 34 + 4 + 1 = 39.
      const int x = c.left + (inner - length) / 2 + 1;  // window column (M - L) / 2 + 2
      EXPECT_TRUE(Shows(x, c.top + 1 + static_cast<int>(i), c.lines[i])) << Screen();
      EXPECT_EQ(Attr(x, c.top + 1 + static_cast<int>(i)), 15);
    }
    CloseWindow(w);
  }
}

// The frame takes two columns and two rows of the 80 x 25 screen, which leaves 78 cells of the 100
// and 23 of the 30 lines.
TEST_F(MessageBoxTest, LinesBeyondTheScreenAreLeftOutAndLongLinesCut) {
  const std::string wide(100, 'W');
  std::vector<std::string> texts(30, "LINE");
  texts[0] = wide;
  std::vector<const char*> list;
  for (const std::string& t : texts) list.push_back(t.c_str());
  list.push_back(nullptr);
  const WindowNo w = ShowMessage(list.data(), nullptr, kMessageNotice);
  ASSERT_GE(w, 0);
  const WindowRecord* r = WindowRecordOf(w);
  EXPECT_EQ(r->winleft, 1);
  EXPECT_EQ(r->winright, 80);
  EXPECT_EQ(r->wintop, 1);
  EXPECT_EQ(r->winbottom, 25);
  EXPECT_EQ(Text(2, 2, 78), std::string(78, 'W')) << Screen();
  EXPECT_EQ(Attr(80, 2), kFrame);
  EXPECT_TRUE(Shows(39, 24, "LINE")) << Screen();  // the 23rd line, above the bottom bar
  EXPECT_EQ(Attr(40, 25), kFrame);
}

TEST_F(MessageBoxTest, TitleAndBellFollowTheKind) {
  struct KindCase {
    int kind;
    bool answer;
    const char* title;
    int bells;
  };
  const KindCase cases[] = {
      {kMessageCaution, true, "注意！！", 1},
      {kMessageCaution, false, "注意！！", 1},
      {kMessageWarning, true, "警告！", 1},
      {kMessageNotice, true, "Push RETURN", 0},
      {kMessageNotice, false, "　", 0},
  };
  const char* list[] = {"MESSAGE", nullptr};
  for (const KindCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.answer ? " waiting" : ""));
    InitWindowStack();
    // The count runs on through the cases, so each one compares with its own start.
    const int bells = console.BellCount();
    const int length = Length(c.title);
    const int x = 34 + (13 - length) / 2;  // centred in the 13-column box from column 34
    auto check = [&] {
      EXPECT_TRUE(Shows(x, 12, c.title)) << Screen();
      EXPECT_EQ(Attr(x, 12), kFrame);
      EXPECT_EQ(console.BellCount() - bells, c.bells);
    };
    if (c.answer) {
      char answer[2];
      // The waiting box is gone once ShowMessage returns, so its title can be checked only from
      // inside the key script.
      Then(check);
      Type("\r");
      EXPECT_EQ(ShowMessage(list, answer, static_cast<int16_t>(c.kind)), 0);
    } else {
      const WindowNo w = ShowMessage(list, nullptr, static_cast<int16_t>(c.kind));
      EXPECT_GE(w, 0);
      check();
    }
  }
}

TEST_F(MessageBoxTest, AnswersAreYesNoOrEscapeAndOtherKeysAreIgnored) {
  struct AnswerCase {
    const char* keys;
    char answer;
  };
  // The last literal is split because the hex escape would otherwise take in the digit 8 that
  // follows it.
  const AnswerCase cases[] = {
      {"\r", 'Y'}, {"Y", 'Y'}, {"y", 'Y'}, {" ", 'N'}, {"N", 'N'}, {"n", 'N'}, {"\x1b", keys::kEscape},
      {"2\t\x08x\x01\x7f" "8q\r", 'Y'},  // ignored first: digits, TAB, BS, letters, control keys
  };
  const char* list[] = {"続けますか？", nullptr};
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    InitWindowStack();
    // Repaints the background without windows, so that blanks at the end prove the box was
    // removed.
    RedrawScreen();
    // Both bytes start as '?' to show that the answer is written as a one-character string with
    // its terminator.
    char answer[2] = {'?', '?'};
    Type(c.keys);
    EXPECT_EQ(ShowMessage(list, answer, kMessageNotice), 0);
    EXPECT_EQ(answer[0], c.answer);
    EXPECT_EQ(answer[1], '\0');
    EXPECT_EQ(console.KeysLeft(), 0u);
    EXPECT_EQ(WindowCount, 0);
    EXPECT_TRUE(Shows(34, 12, "             ")) << "the box is gone\n" << Screen();
  }
}

TEST_F(MessageBoxTest, ProgressNoteStaysUnderABoxOpenedAboveIt) {
  const char* note[] = {"リストア中です。", nullptr};
  const WindowNo w = ShowMessage(note, nullptr, kMessageNotice);
  ASSERT_GE(w, 0);
  // The 32-byte line makes a box over columns 24 to 57 and rows 11 to 14, which hides the note
  // completely (columns 32 to 49, rows 12 to 14). Its text can reappear only if closing the
  // question repaints it.
  const char* question[] = {"中止しますか？", "A VERY MUCH LONGER QUESTION LINE", nullptr};
  char answer[2];
  Type("n");
  EXPECT_EQ(ShowMessage(question, answer, kMessageCaution), 0);
  EXPECT_EQ(answer[0], 'N');
  EXPECT_EQ(WindowCount, 1);
  EXPECT_TRUE(Shows(33, 13, "リストア中です。")) << Screen();
  CloseWindow(w);
  EXPECT_TRUE(Shows(33, 13, "                ")) << Screen();
}

// A progress note stays up while the program works without reading keys: it is put on
// the terminal as it is shown, not at the next key read.
TEST_F(MessageBoxTest, ProgressNoteIsPresentedAsItIsShown) {
  const char* note[] = {"読み込んでいます。", nullptr};
  const int before = console.PresentCount();
  const WindowNo w = ShowMessage(note, nullptr, kMessageNotice);
  ASSERT_GE(w, 0);
  EXPECT_EQ(console.PresentCount(), before + 1);
  CloseWindow(w);
}

TEST_F(MessageBoxTest, NoFreeWindowGivesMinusOne) {
  for (int i = 0; i < kWindowMax; ++i) OpenWindow("W", 13, 1, 2, 20, 6, 7, nullptr);
  const char* list[] = {"X", nullptr};
  // No key is queued: the call must fail before it waits for one, and the answer must stay as it
  // was.
  char answer[2] = {'?', '?'};
  EXPECT_EQ(ShowMessage(list, answer, kMessageCaution), -1);
  EXPECT_EQ(answer[0], '?');
  EXPECT_EQ(ShowMessage(list, nullptr, kMessageNotice), -1);
}

}  // namespace

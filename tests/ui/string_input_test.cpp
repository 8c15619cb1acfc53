#include "ui/string_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/message_box.h"
#include "ui/ui_fixture.h"

namespace {

using ui_test::UiTest;

class StringInputTest : public UiTest {};

struct InputCase {
  const char* keys;
  int result;
  const char* buffer;  // afterwards
};

TEST_F(StringInputTest, KeysBuildTheLineAndOnlyATypedLineIsCopied) {
  const InputCase cases[] = {
      {"\r", 0, "OLD"},                 // RETURN at once
      {"abc\x1b", 0, "OLD"},            // ESC forgets what was typed
      {"\x08\x08" "ab\r", 2, "ab"},     // BS on an empty line does nothing
      {"ab\x08\r", 1, "a"},
      {"ab\x08\x08\r", 0, "OLD"},
      {"a\tb\x01\x1f c\r", 4, "ab c"},  // control keys are ignored, SPACE is typed
      {"あい\r", 4, "あい"},            // a double-byte character counts two bytes
      {"あい\x08\x08\r", 2, "あ"},      // and takes two BS
      {"A:\\RI\\\r", 6, "A:\\RI\\"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    InitWindowStack();
    char buffer[257] = "OLD";
    Type(c.keys);
    EXPECT_EQ(GetString("PROMPT", buffer), c.result);
    EXPECT_STREQ(buffer, c.buffer);
    EXPECT_EQ(console.KeysLeft(), 0u);
    EXPECT_EQ(WindowCount, 0);
    EXPECT_FALSE(conio::CursorVisible());
  }
}

TEST_F(StringInputTest, WindowShowsThePromptAndTheEchoWithTheCursor) {
  RedrawScreen();
  Type("ab");
  Type("c\x08");
  Then([&] {
    EXPECT_TRUE(Shows(10 + (62 - 6) / 2, 22, "PROMPT")) << Screen();
    EXPECT_EQ(Attr(10, 22), 3 | conio::kReverse);
    EXPECT_EQ(Attr(10, 23), 3 | conio::kReverse);
    EXPECT_EQ(Attr(71, 24), 3 | conio::kReverse);
    EXPECT_TRUE(Shows(11, 23, "ab  ")) << Screen();
    EXPECT_EQ(Attr(11, 23), 15);
    EXPECT_TRUE(conio::CursorVisible());
    int x, y;
    conio::CursorPosition(x, y);
    EXPECT_EQ(x, 13);
    EXPECT_EQ(y, 23);
  });
  Type("\r");
  char buffer[257];
  EXPECT_EQ(GetString("PROMPT", buffer), 2);
  EXPECT_TRUE(Shows(11, 23, "  ")) << "the window is closed\n" << Screen();
  EXPECT_FALSE(conio::CursorVisible());
}

TEST_F(StringInputTest, TheFullLineEndsTheInputWithoutReturn) {
  char buffer[300];
  std::memset(buffer, '#', sizeof buffer);
  Type(std::string(kStringInputMax, 'x'));  // no RETURN: a further read would fail the test
  EXPECT_EQ(GetString("PROMPT", buffer), kStringInputMax);
  EXPECT_EQ(std::string(buffer), std::string(kStringInputMax, 'x'));
  EXPECT_EQ(buffer[kStringInputMax + 1], '#');
}

TEST_F(StringInputTest, ASmallerBufferEndsTheInputWhenItIsFull) {
  char buffer[8] = "OLD";
  Type("abcdefg");
  EXPECT_EQ(GetString("PROMPT", buffer), 7);
  EXPECT_STREQ(buffer, "abcdefg");

  char line[80];
  Type(std::string(79, 'y'));
  EXPECT_EQ(GetString("PROMPT", line, static_cast<int>(sizeof line)), 79);
  EXPECT_EQ(std::strlen(line), 79u);
}

// With one byte of room left a double-byte character is dropped whole, trail byte and
// all: 浦 is 89 59, and its trail byte 'Y' must not answer the question that follows.
// With two bytes left it is taken and fills the line.
TEST_F(StringInputTest, ACharacterThatNoLongerFitsIsDroppedWhole) {
  const std::string ura = "浦";
  ASSERT_EQ(ura, "\x89Y");
  constexpr int kRoomy = 300;  // more than the 256 bytes a line holds
  struct FullCase {
    int size;  // of the buffer: the line holds 256 bytes, or size - 1 when fewer
    std::string keys;
    int result;
    std::string line;
  };
  const FullCase cases[] = {
      {kRoomy, std::string(255, 'x') + ura + "\r", 255, std::string(255, 'x')},
      {kRoomy, std::string(254, 'x') + ura, 256, std::string(254, 'x') + ura},  // no RETURN: the line is full
      {8, "abcdef" + ura + "\r", 6, "abcdef"},
      {8, "abcde" + ura, 7, "abcde" + ura},
      // メ is 83 81: its second byte lies in the lead-byte range, yet completes メ.
      {kRoomy, std::string(254, 'x') + "メ", 256, std::string(254, 'x') + "メ"},
  };
  const char* question[] = {"続けますか？", nullptr};
  for (const FullCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << ", " << c.keys.size() << " keys");
    InitWindowStack();
    console.ClearKeys();  // what a failed case left unread
    char buffer[kRoomy];
    std::memset(buffer, '#', sizeof buffer);
    Type(c.keys);
    Type("N");  // the answer to the question after the input
    EXPECT_EQ(GetString("PROMPT", buffer, c.size), c.result);
    EXPECT_EQ(std::string(buffer), c.line);
    EXPECT_EQ(buffer[c.result + 1], '#');
    EXPECT_EQ(console.KeysLeft(), 1u) << "only the answer is left";
    char answer[2] = {'?', '?'};
    EXPECT_EQ(ShowMessage(question, answer, kMessageNotice), 0);
    EXPECT_EQ(answer[0], 'N');
    EXPECT_EQ(console.KeysLeft(), 0u);
    EXPECT_EQ(WindowCount, 0);
  }
}

TEST_F(StringInputTest, NoFreeWindowGivesMinusOne) {
  for (int i = 0; i < kWindowMax; ++i) OpenWindow("W", 13, 1, 2, 20, 6, 7, nullptr);
  char buffer[257] = "OLD";
  EXPECT_EQ(GetString("PROMPT", buffer), -1);
  EXPECT_STREQ(buffer, "OLD");
}

}  // namespace

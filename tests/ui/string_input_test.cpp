#include "ui/string_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

TEST_F(StringInputTest, NoFreeWindowGivesMinusOne) {
  for (int i = 0; i < kWindowMax; ++i) OpenWindow("W", 13, 1, 2, 20, 6, 7, nullptr);
  char buffer[257] = "OLD";
  EXPECT_EQ(GetString("PROMPT", buffer), -1);
  EXPECT_STREQ(buffer, "OLD");
}

}  // namespace

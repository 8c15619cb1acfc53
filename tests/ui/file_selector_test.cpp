#include "ui/file_selector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "support/drive_sandbox.h"
#include "ui/ui_fixture.h"

namespace {

using testsupport::DriveSandbox;
using ui_test::UiTest;

constexpr const char* kDir = "A:\\RI\\";
const std::string kPrevious = "前の一覧";
const std::string kNext = "次の一覧";

class FileSelectorTest : public UiTest {
 protected:
  // Every test scripts one run of the selector: the checks queued in it ran only when
  // the selector read the whole script.
  void TearDown() override {
    EXPECT_EQ(console.KeysLeft(), 0u) << "the selector left part of the script unread";
    UiTest::TearDown();
  }
  void MakeFiles(int count) {
    std::filesystem::create_directories(sb_.Folder('A') + "/RI");
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%03d.RI", i);
      sb_.WriteFile('A', std::string("RI/") + name, ":\\DATA\\\r\n");
    }
  }
  // The text of the selector's screen row y, without the blanks around it.
  std::string ItemAt(int y) const {
    std::string s = Text(21, y, 40);
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
  }
  // The names on a page of n names (rows 3 to 22 of the window when it is full).
  std::set<std::string> FullPage() const {
    std::set<std::string> names;
    for (int y = 5; y <= 22; ++y) names.insert(ItemAt(y));
    return names;
  }

  DriveSandbox sb_{"A=fixed"};
  char result_[13] = "UNCHANGED";
};

TEST_F(FileSelectorTest, EmptyDirectoryShowsOnlyTheTwoPageItemsUntilEscape) {
  MakeFiles(0);
  std::filesystem::create_directories(sb_.Folder('A') + "/RI/SUBDIR");
  sb_.WriteFile('A', "RI/.HIDDEN", "x");
  auto check = [&] {
    EXPECT_TRUE(Shows(20 + (42 - 20) / 2, 2, "ファイル選択[A:\\RI\\]")) << Screen();
    EXPECT_EQ(ItemAt(4), kPrevious);
    EXPECT_EQ(ItemAt(14), kNext);  // two items: spacing 21 / 2
    for (int y = 5; y <= 23; ++y)
      if (y != 14) {
        EXPECT_EQ(ItemAt(y), "") << "row " << y;
      }
  };
  Then(check);
  Type("\r");  // 前の一覧: the same page again
  Then(check);
  Type("2\r");  // 次の一覧
  Then(check);
  Type("\x1b");
  EXPECT_EQ(GetFilename(kDir, result_), 0);
  EXPECT_STREQ(result_, "UNCHANGED");
  EXPECT_EQ(WindowCount, 0);
}

TEST_F(FileSelectorTest, EighteenFilesMakeOnePageThatBothPageItemsRedraw) {
  MakeFiles(18);
  std::set<std::string> shown;
  std::string second;
  Then([&] {
    EXPECT_EQ(ItemAt(4), kPrevious);
    EXPECT_EQ(ItemAt(23), kNext);
    shown = FullPage();
    second = ItemAt(6);
  });
  Type("8\r");  // up from the first item: 次の一覧
  Then([&] { EXPECT_EQ(FullPage(), shown); });
  Type("\r");   // 前の一覧
  Then([&] { EXPECT_EQ(FullPage(), shown); });
  Type("22\r");
  EXPECT_EQ(GetFilename(kDir, result_), 1);
  EXPECT_EQ(shown.size(), 18u);
  EXPECT_EQ(result_, second);
  EXPECT_EQ(WindowCount, 0);
}

TEST_F(FileSelectorTest, NineteenFilesPutTheLastNameAloneOnTheSecondPage) {
  MakeFiles(19);
  std::set<std::string> first_page;
  std::string alone;
  Then([&] { first_page = FullPage(); });
  Type("\r");  // 前の一覧 on the first page: the last page
  Then([&] {
    EXPECT_EQ(ItemAt(4), kPrevious);
    alone = ItemAt(11);  // three items: spacing 7
    EXPECT_EQ(ItemAt(18), kNext);
    EXPECT_EQ(ItemAt(5), "");
  });
  Type("22\r");  // 次の一覧 on the last page: the first page again
  Then([&] { EXPECT_EQ(FullPage(), first_page); });
  Type("\r2\r");  // back to the second page, and its name
  EXPECT_EQ(GetFilename(kDir, result_), 1);
  EXPECT_EQ(result_, alone);
  EXPECT_EQ(first_page.count(alone), 0u);
  first_page.insert(alone);
  EXPECT_EQ(first_page.size(), 19u);
  EXPECT_EQ(*first_page.begin(), "F000.RI");
  EXPECT_EQ(*first_page.rbegin(), "F018.RI");
}

TEST_F(FileSelectorTest, NamesBeyondTheTableAreLeftOut) {
  MakeFiles(300);
  // 256 names: the last page (14) holds four, so 次の一覧 is item 6.
  Type("\r");
  Then([&] {
    EXPECT_EQ(ItemAt(19), kNext) << Screen();  // six items: spacing 3
    EXPECT_NE(ItemAt(16), "");
  });
  Type("22222\r");  // 次の一覧: the first page
  Then([&] { EXPECT_EQ(FullPage().size(), 18u); });
  Type("\x1b");
  EXPECT_EQ(GetFilename(kDir, result_), 0);
}

TEST_F(FileSelectorTest, NoFreeWindowGivesMinusOne) {
  MakeFiles(3);
  for (int i = 0; i < kWindowMax; ++i) OpenWindow("W", 13, 1, 2, 20, 6, 7, nullptr);
  EXPECT_EQ(GetFilename(kDir, result_), -1);
  EXPECT_STREQ(result_, "UNCHANGED");
}

}  // namespace

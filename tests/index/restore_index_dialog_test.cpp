#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "index/restore_index.h"
#include "options/options.h"
#include "common/program_state.h"
#include "support/drive_sandbox.h"
#include "ui/ui_fixture.h"

using testsupport::DriveSandbox;

namespace {

// The load and save dialogs over the RI directory A:\RI\, restoring to A:\.
class RestoreIndexDialogTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::filesystem::create_directories(sb_.Folder('A') + "/RI");
    RestoreIndexList.Pool = pool_;
    std::strcpy(Options.RIDirectory, "A:\\RI\\");
    std::strcpy(Options.RestoreDrive, "A:\\");
    std::strcpy(Options.WorkDirectory, "A:\\");
  }

  // Runs a dialog on the keys typed so far; the checks queued among them ran only when
  // the dialog read the whole script.
  bool RunScripted(const std::function<void()>& body) {
    const bool returned = UiTest::RunScripted(body);
    EXPECT_EQ(console.KeysLeft(), 0u) << "the dialog left part of the script unread";
    return returned;
  }

  void WriteRI(const std::string& name, const std::string& bytes) const { sb_.WriteFile('A', "RI/" + name, bytes); }
  std::string ReadRI(const std::string& name) const { return sb_.ReadFile('A', "RI/" + name); }
  std::vector<std::string> List() const {
    return {RestoreIndexList.Entries, RestoreIndexList.Entries + RestoreIndexList.EntryCount};
  }

  // True when the saved image of the window below the top one holds text: the progress
  // note under a failure box.
  bool UnderTopHolds(std::string_view text) const {
    if (WindowCount < 2) return false;
    const WindowNo w = WindowOrder[1];
    const WindowRecord* r = WindowRecordOf(w);
    const int width = r->winright - r->winleft + 1;
    const int height = r->winbottom - r->wintop + 1;
    for (int y = 0; y < height; ++y) {
      std::string row;
      for (int x = 0; x < width; ++x) row += static_cast<char>(WindowSlots[w].Image[y * width + x].ch);
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The selector's item on screen row y, without the blanks around it.
  std::string ItemAt(int y) const {
    std::string s = Text(21, y, 40);
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
  }

  DriveSandbox sb_{"A=fixed"};
  char pool_[kRestorePoolSize];
};

using Entries = std::vector<std::string>;

// Three names between the page items: rows 8, 12 and 16 of the screen, in the order the
// directory holds them.
TEST_F(RestoreIndexDialogTest, TheChosenFileIsLoadedAndItsNameKept) {
  WriteRI("DOC.RI", ":\\DOC\r\n:C:\\DOC\\MEMO\r\n");
  WriteRI("DATA.RI", ":\\DATA\r\n");
  WriteRI("GAME.RI", ":\\GAME\r\n");
  std::vector<std::string> order;
  for (const auto& e : std::filesystem::directory_iterator(sb_.Folder('A') + "/RI"))
    order.push_back(e.path().filename().string());
  ASSERT_EQ(order.size(), 3u);
  const size_t doc = static_cast<size_t>(std::find(order.begin(), order.end(), "DOC.RI") - order.begin());

  Then([&] {
    EXPECT_EQ((std::vector<std::string>{ItemAt(8), ItemAt(12), ItemAt(16)}), order) << Screen();
  });
  Type(std::string(doc + 1, '2') + "\r");
  ASSERT_TRUE(RunScripted(LoadRestoreIndex));
  EXPECT_STREQ(RestoreIndexFileName, "DOC.RI");
  EXPECT_EQ(List(), (Entries{"A:\\DOC\\", "A:\\DOC\\MEMO\\"}));
  EXPECT_EQ(WindowCount, 0);
}

TEST_F(RestoreIndexDialogTest, CancellingTheSelectorLeavesListAndName) {
  WriteRI("DOC.RI", ":\\DOC\r\n");
  RestoreIndexList.EntryCount = 1;
  RestoreIndexList.Entries[0] = std::strcpy(pool_, "A:\\KEEP\\");
  std::strcpy(RestoreIndexFileName, "KEEP.RI");
  Type("22\x1b");
  ASSERT_TRUE(RunScripted(LoadRestoreIndex));
  EXPECT_STREQ(RestoreIndexFileName, "KEEP.RI");
  EXPECT_EQ(List(), (Entries{"A:\\KEEP\\"}));
  EXPECT_EQ(WindowCount, 0);
}

// A file that goes away once listed: the failure box over the progress note, the list
// as it was, the chosen name kept.
TEST_F(RestoreIndexDialogTest, AFileThatCannotBeReadIsReported) {
  WriteRI("GONE.RI", ":\\DOC\r\n");
  RestoreIndexList.EntryCount = 1;
  RestoreIndexList.Entries[0] = std::strcpy(pool_, "A:\\KEEP\\");
  Then([&] { std::filesystem::remove(sb_.Folder('A') + "/RI/GONE.RI"); });
  Type("2\r");
  Then([&] {
    EXPECT_TRUE(ScreenHas("リストアインデックスファイルの読み込みに")) << Screen();
    EXPECT_TRUE(UnderTopHolds("A:\\RI\\GONE.RIの"));
    EXPECT_TRUE(UnderTopHolds("リストアインデックスファイルを読み込んでいます．．．"));
    EXPECT_TRUE(ScreenHas("注意！！"));
    EXPECT_EQ(WindowCount, 2);
  });
  Type("\r");
  ASSERT_TRUE(RunScripted(LoadRestoreIndex));
  EXPECT_STREQ(RestoreIndexFileName, "GONE.RI");
  EXPECT_EQ(List(), (Entries{"A:\\KEEP\\"}));
  EXPECT_EQ(WindowCount, 0);
}

class SaveDialogTest : public RestoreIndexDialogTest {
 protected:
  void SetUp() override {
    RestoreIndexDialogTest::SetUp();
    RestoreIndexList.EntryCount = 2;
    RestoreIndexList.Entries[0] = std::strcpy(pool_, "A:\\DOC\\");
    RestoreIndexList.Entries[1] = std::strcpy(pool_ + 16, "A:\\DATA\\");
    std::strcpy(RestoreIndexFileName, "OLD.RI");
  }
  // Checks that the confirmation names file.
  void ExpectConfirmation(const std::string& file) {
    Then([this, file] {
      EXPECT_TRUE(ScreenHas("A:\\RI\\" + file + "に")) << Screen();
      EXPECT_TRUE(ScreenHas("よろしいですか？(Y/N)"));
    });
  }
};

TEST_F(SaveDialogTest, YesSavesUnderTheNameShown) {
  ExpectConfirmation("OLD.RI");
  Type("y");
  ASSERT_TRUE(RunScripted(SaveRestoreIndex));
  EXPECT_EQ(ReadRI("OLD.RI"), ":A:\\DOC\\\r\n:A:\\DATA\\\r\n");
  EXPECT_EQ(WindowCount, 0);
}

TEST_F(SaveDialogTest, NoAsksForAnotherNameAndEscapeKeepsTheOldOne) {
  ExpectConfirmation("OLD.RI");
  Type("n");
  Then([&] { EXPECT_TRUE(ScreenHas("リストアインデックスファイル名")) << Screen(); });
  Type("AB\x1b");  // typed, then forgotten
  ExpectConfirmation("OLD.RI");
  Type("N");
  Type("NEW.RI\r");
  ExpectConfirmation("NEW.RI");
  Type("\r");
  ASSERT_TRUE(RunScripted(SaveRestoreIndex));
  EXPECT_STREQ(RestoreIndexFileName, "NEW.RI");
  EXPECT_EQ(ReadRI("NEW.RI"), ":A:\\DOC\\\r\n:A:\\DATA\\\r\n");
  EXPECT_FALSE(sb_.Exists('A', "RI/OLD.RI"));
}

// A name longer than the 128 bytes a name holds is not taken.
TEST_F(SaveDialogTest, ANameTooLongIsNotTaken) {
  Type("n" + std::string(129, 'X') + "\r");
  ExpectConfirmation("OLD.RI");
  Type("\x1b");
  ASSERT_TRUE(RunScripted(SaveRestoreIndex));
  EXPECT_STREQ(RestoreIndexFileName, "OLD.RI");
  EXPECT_FALSE(sb_.Exists('A', "RI/OLD.RI"));
}

TEST_F(SaveDialogTest, AFailedSaveIsReportedAndEscapeSavesNothing) {
  std::filesystem::create_directories(sb_.Folder('A') + "/RI/OLD.RI");
  Type("y");
  Then([&] {
    EXPECT_TRUE(ScreenHas("リストアインデックスリストの保存に")) << Screen();
    EXPECT_TRUE(UnderTopHolds("リストアインデックスリストを保存中．．．"));
  });
  Type("\r");
  ASSERT_TRUE(RunScripted(SaveRestoreIndex));
  EXPECT_EQ(WindowCount, 0);

  RestoreIndexFileName[0] = '\0';
  Type("\x1b");
  ASSERT_TRUE(RunScripted(SaveRestoreIndex));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sb_.Folder('A') + "/RI"), {}), 1);
}

}  // namespace

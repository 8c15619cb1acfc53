// Every screen drawn in Japanese and in English: each of its texts shows whole inside
// the window the screen gives it (the rectangles are the same in both languages), and
// in Japanese each is the text as written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/console_language.h"
#include "console/keys.h"
#include "shell/main_menu.h"
#include "shell/option_load_save.h"
#include "shell/option_menu.h"
#include "shell/option_menu_fixture.h"
#include "shell/restore_menu.h"
#include "text/sjis.h"
#include "ui/file_selector.h"
#include "ui/message_box.h"
#include "ui/string_input.h"

namespace {

using host::Language;

// One screen to draw: show opens it, the queued check looks at it, and leave_keys then make it
// return. Escape is enough for most; the option list is given 'x' instead.
struct ScreenCase {
  const char* name;
  std::function<void()> show;      // reads keys until the check has run, then leaves
  std::vector<const char*> texts;  // what the top window holds, as the program writes it
  std::vector<int> leave_keys = {keys::kEscape};
};

// Switches the language and looks for translated texts on the console, counting columns in CP932
// bytes.
class ScreensInBothLanguages : public option_test::OptionMenuTest {
 protected:
  // The language is global, so it goes back to Japanese even when a test stops early; otherwise
  // later tests would look for Japanese texts on English screens.
  void TearDown() override {
    host::UseLanguage(Language::kJapanese);
    option_test::OptionMenuTest::TearDown();
  }

  // The column (1-based) at which row y shows text between left and right, or 0.
  int Inside(const std::string& text, int y, int left, int right) const {
    // RowText gives one byte per column, so a byte offset plus 1 is a column and the text's size
    // is its width. Eight bytes found at offset 36 cover columns 37 to 44.
    const std::string row = console.RowText(y);
    // A match outside the bounds doesn't end the search, because the same text may stand elsewhere
    // on the row, outside the window.
    for (size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1)) {
      const int x = static_cast<int>(at) + 1;
      if (x >= left && x + static_cast<int>(text.size()) - 1 <= right) return x;
    }
    return 0;
  }

  // Runs from the key script while the screen is waiting for input, so the window it examines is
  // still open.
  void ExpectTextsInTheTopWindow(const ScreenCase& screen) {
    ASSERT_GT(WindowCount, 0);
    const WindowRecord* r = WindowRecordOf(WindowOrder[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->winleft >= 1 && r->wintop >= 1 && r->winright <= conio::kScreenWidth &&
                r->winbottom <= conio::kScreenHeight);
    for (const char* msgid : screen.texts) {
      const std::string text = host::Translate(msgid);
      if (host::TextLanguage() == Language::kJapanese) {
        EXPECT_EQ(text, msgid);
      }
      bool found = false;
      // Takes the rows from top to bottom, borders included, and stops at the first that holds the
      // whole text; a text cut off or split over two rows is not found.
      for (int y = r->wintop; y <= r->winbottom && !found; ++y) found = Inside(text, y, r->winleft, r->winright) > 0;
      EXPECT_TRUE(found) << screen.name << ": \"" << sjis::ToUtf8(text) << "\" not whole inside columns "
                         << int{r->winleft} << "-" << int{r->winright} << ", rows " << int{r->wintop} << "-"
                         << int{r->winbottom} << "\n"
                         << console.ScreenUtf8();
    }
  }
};

TEST_F(ScreensInBothLanguages, EveryTextShowsWholeInsideItsWindow) {
  char buffer[260] = {};
  const std::vector<ScreenCase> screens = {
      {"main menu",
       MainMenu,
       {"メインメニュー", "ＫＥＳＴＯＶＡＮの起動", "リストア", "オプションの読み込み／変更／保存", "終了",
        DefaultHelpLine}},
      {"restore menu",
       RestoreMenu,
       {"リストアメニュー", "バックアップインデックスの読み込み", "リストアインデックスファイルの読み込み",
        "リストアインデックスの編集", "リストアインデックスの保存", "全リストア", "部分リストア",
        "メインメニューに戻る", DefaultHelpLine}},
      {"option menu",
       OptionMenu,
       {"オプションメニュー", "オプションの表示", "オプションの変更", "オプションの読み込み", "オプションの保存",
        "メインメニューに戻る", DefaultHelpLine}},
      {"option list",
       ShowOptions,
       {"オプション一覧", "アーカイバ&オプション: ", "リストアドライブ     : ", "ソースドライブ       : ",
        "ワークドライブ       : ", "ＲＩディレクトリ     : ", "ＫＥＳＴＯＶＡＮ     : "},
       {'x'}},
      {"option change",
       SetOptions,
       {"オプションの変更", "アーカイバ&オプション: ", "ＫＥＳＴＯＶＡＮ     : ", "オプションメニューに戻る",
        "2,4,6,8で選択 RETURNで入力"}},
      {"file selector", [&] { GetFilename("A:\\", buffer); }, {"前の一覧", "次の一覧", DefaultHelpLine}},
      {"string input",
       [&] { GetString("リストアインデックスファイル名", buffer); },
       {"リストアインデックスファイル名"}},
      {"option file loading", LoadOptions, {"注意！！", "オプションファイルを読み込みます", "よろしいですか？(Y/N)"}},
      {"option file saving",
       SaveOptions,
       {"注意！！", "オプションファイルを保存します", "エスケープキー(ESC)で中止します。", "よろしいですか？(Y/N)"}},
      {"restore drive warning",
       [] { AskOrEscape(RestoreDriveWarning, kMessageWarning); },
       {"警告！", RestoreDriveWarning[0], RestoreDriveWarning[1], RestoreDriveWarning[2], RestoreDriveWarning[3]}},
      {"input too long", [] { ShowInputTooLong(79); }, {"注意！！", "入力が長過ぎます。"}},
  };
  for (const Language language : {Language::kJapanese, Language::kEnglish}) {
    host::UseLanguage(language);
    // Comes after the language switch, so the option lines are built under the language being
    // tested.
    BuildOptionLines();
    for (const ScreenCase& screen : screens) {
      SCOPED_TRACE(testing::Message() << screen.name << (language == Language::kEnglish ? " in English" : ""));
      // Each screen starts from an empty stack, so the top window can't be one left by the screen
      // before.
      InitWindowStack();
      RedrawScreen();
      DrawTitleLine();
      // The title is on row 1 outside the screen's window, so it is checked on its own against the
      // full width.
      EXPECT_GT(Inside(host::Translate(TitleLine), 1, 1, conio::kScreenWidth), 0) << console.ScreenUtf8();
      // Queued ahead of the leaving keys: the check runs when the screen first asks for a key, and
      // only then do the keys close it.
      Then([&] { ExpectTextsInTheTopWindow(screen); });
      for (const int key : screen.leave_keys) console.PushKey(key);
      EXPECT_TRUE(RunScripted(screen.show));
      // Drops what a screen left unread, which would otherwise be fed to the next one.
      console.ClearKeys();
    }
  }
}

}  // namespace

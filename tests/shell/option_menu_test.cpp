#include "shell/option_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_dir.h"
#include "console/keys.h"
#include "shell/option_menu_fixture.h"
#include "ui/window_stack.h"

namespace {

using option_test::OptionMenuTest;

// The change dialog: item k chosen from the first item, text typed, and the dialog left
// with ESC afterwards.
class SetOptionsTest : public OptionMenuTest {
 protected:
  void TypeInto(int item, const std::string& text) {
    Choose(1, item);
    Type(text);
    Type("\r");
  }
  void Run() {
    console.PushKey(keys::kEscape);
    ASSERT_TRUE(RunScripted(SetOptions));
    EXPECT_EQ(console.KeysLeft(), 0u);
    EXPECT_EQ(WindowCount, 0);
  }
};

TEST_F(SetOptionsTest, ArchiverNamesInAnyCaseOrACustomCommand) {
  struct Case {
    const char* typed;
    ArchiverKind kind;
    const char* line;
  } cases[] = {
      {"pkunzip", PKUNZIP, "アーカイバ&オプション: PKUNZIP"},
      {"Larc", LARC, "アーカイバ&オプション: LARC"},
      {"LHARC", LHARC, "アーカイバ&オプション: LHARC"},
      {"lha e", Custom, "アーカイバ&オプション: LHA E"},
      {"pkunzip -o", Custom, "アーカイバ&オプション: PKUNZIP -O"},
      {"12345678901234567890", Custom, "アーカイバ&オプション: 12345678901234567890"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Options.Archiver = PKUNPAK;
    TypeInto(1, c.typed);
    Run();
    EXPECT_EQ(Options.Archiver, c.kind);
    EXPECT_STREQ(OptionLines[0], c.line);
  }
  EXPECT_STREQ(Options.CustomArchiver, "12345678901234567890");
}

TEST_F(SetOptionsTest, ACustomArchiverLongerThanItsFieldIsRefused) {
  std::strcpy(Options.CustomArchiver, "LHA E");
  Options.Archiver = Custom;
  const int bells = console.BellCount();
  TypeInto(1, "lha e -x1 -m0 -a A:\\x");  // 21 bytes
  Then([&] {
    EXPECT_TRUE(ScreenHas("入力が長過ぎます。")) << Screen();
    EXPECT_TRUE(ScreenHas("20バイトまで入力できます。")) << Screen();
    EXPECT_EQ(console.BellCount(), bells + 1);
  });
  Type("\r");
  Run();
  EXPECT_EQ(Options.Archiver, Custom);
  EXPECT_STREQ(Options.CustomArchiver, "LHA E");
}

TEST_F(SetOptionsTest, InputLongerThanALineIsRefusedWholeDoubleByteOrNot) {
  std::strcpy(Options.KestovanCommand, "KESTOVAN");
  const std::string ascii80(80, 'k');
  std::string sjis80;
  for (int i = 0; i < 40; ++i) sjis80 += "ソ";
  for (const std::string& typed : {ascii80, sjis80}) {
    TypeInto(6, typed);
    Then([&] { EXPECT_TRUE(ScreenHas("79バイトまで入力できます。")) << Screen(); });
    Type("\r");
    Run();
    EXPECT_STREQ(Options.KestovanCommand, "KESTOVAN");
  }
  TypeInto(6, std::string(79, 'k'));
  Run();
  EXPECT_EQ(std::string(Options.KestovanCommand), std::string(79, 'K'));
}

TEST_F(SetOptionsTest, SourceDrivesAreTheWordsUpToFour) {
  struct Case {
    const char* typed;
    std::vector<std::string> drives;
    const char* line;
  } cases[] = {
      {"a: b: c: d: e:", {"A:", "B:", "C:", "D:"}, "ソースドライブ       : A: B: C: D: "},
      {"b: c: ", {"B:", "C:"}, "ソースドライブ       : B: C: "},
      {"   x:    y:", {"X:", "Y:"}, "ソースドライブ       : X: Y: "},
      {"d:", {"D:"}, "ソースドライブ       : D: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeInto(3, c.typed);
    Run();
    ASSERT_EQ(Options.SourceDriveCount, static_cast<int>(c.drives.size()));
    for (size_t i = 0; i < c.drives.size(); ++i) EXPECT_EQ(Options.SourceDrives[i], c.drives[i]);
    EXPECT_STREQ(OptionLines[2], c.line);
  }
}

// Values the option file would not give back are refused with the message the command
// line gives for them: a drive must begin with a byte from 41h to 7Fh, and no path may
// end in a lone lead byte (8D), which the backslash put after it would complete.
TEST_F(SetOptionsTest, ValuesTheOptionFileCannotGiveBackAreRefused) {
  struct Case {
    int item;
    const char* typed;
    const char* message;
  } cases[] = {
      {2, "1:", "ドライブの指定が違います。"},
      {2, "A:\\OUT\\\x8D", "ドライブの指定が違います。"},
      {3, "b: .c", "ドライブの指定が違います。"},
      {3, "b: c:\x8D", "ドライブの指定が違います。"},
      {4, "C:\\W\\\x8D", "ワークドライブの指定が違います。"},
      {5, "\x8D", "ＲＩディレクトリの指定が違います。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto settings = [] {
      std::vector<std::string> v = {Options.RestoreDrive, Options.WorkDirectory, Options.RIDirectory};
      v.insert(v.end(), Options.SourceDrives, Options.SourceDrives + Options.SourceDriveCount);
      return v;
    };
    const std::vector<std::string> before = settings();
    const int bells = console.BellCount();
    TypeInto(c.item, c.typed);
    Then([&] {
      EXPECT_TRUE(ScreenHas(c.message)) << Screen();
      EXPECT_EQ(console.BellCount(), bells + 1);
    });
    Type("\r");
    Run();
    EXPECT_EQ(settings(), before);
  }
}

TEST_F(SetOptionsTest, DirectoriesFromADotAreTheStartDirectory) {
  struct Case {
    int item;
    const char* start;
    const char* typed;
    const char* value;
  } cases[] = {
      {4, "\\", ".", "\\"},
      {4, "\\", "A:.", "A:\\"},
      {4, "\\", "C:.", "A:\\"},  // the start drive, whatever letter is typed
      {4, "\\TOOLS", ".", "\\TOOLS\\"},
      {4, "\\TOOLS", "c:.", "A:\\TOOLS\\"},
      {4, "\\", "d:\\work", "D:\\WORK\\"},
      {4, "\\", "b:\\", "B:\\"},
      {4, "\\", "a:\\デ", "A:\\デ\\"},  // the trail byte 66h is no letter
      {5, "\\TOOLS", ".", "\\TOOLS\\"},
      {5, "\\", "C:.", "A:\\"},
      {5, "\\", "a:\\ri", "A:\\RI\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << c.item << " in " << c.start << ": " << c.typed);
    std::filesystem::create_directories(drives_.Folder('A') + c.start);
    StartIn(c.start);
    TypeInto(c.item, c.typed);
    Run();
    EXPECT_STREQ(c.item == 4 ? Options.WorkDirectory : Options.RIDirectory, c.value);
  }
}

TEST_F(SetOptionsTest, ChangingTheRestoreDriveWarnsAndEmptiesTheBackupIndex) {
  struct Case {
    const char* typed;
    const char* value;
  } cases[] = {
      {"A:", "A:\\"},  // the same drive as before: the index is emptied all the same
      {"d:\\old", "D:\\OLD\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    BackupIndexList.DiskCount = 3;
    RestoreIndexList.EntryCount = 2;
    const int bells = console.BellCount();
    TypeInto(2, c.typed);
    Then([&] {
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(ScreenHas(RestoreDriveWarning[i])) << Screen();
      EXPECT_TRUE(ScreenHas("注意！！")) << Screen();
      EXPECT_EQ(console.BellCount(), bells + 1);
    });
    console.PushKey('N');  // the answer does not matter
    Run();
    EXPECT_STREQ(Options.RestoreDrive, c.value);
    EXPECT_EQ(BackupIndexList.DiskCount, 0);
    EXPECT_EQ(RestoreIndexList.EntryCount, 2);
  }
}

TEST_F(SetOptionsTest, EscInTheInputChangesNothingAndComesBackOnTheSameItem) {
  Options.Archiver = LHARC;
  std::strcpy(Options.WorkDirectory, "A:\\WORK\\");
  Choose(1, 4);
  Type("x:\\other");
  console.PushKey(keys::kEscape);
  Type("\r");  // the bar is still on the work directory: its prompt comes up again
  Then([&] { EXPECT_TRUE(console.RowText(22).find("ワークドライブ") != std::string::npos) << Screen(); });
  Type("\r");  // RETURN on an empty line: nothing typed either
  Run();
  EXPECT_STREQ(Options.WorkDirectory, "A:\\WORK\\");
  EXPECT_EQ(Options.Archiver, LHARC);
}

TEST_F(SetOptionsTest, TheCompanionCommandIsTakenAsTyped) {
  TypeInto(6, "a:\\bin\\kestovan -q");
  Run();
  EXPECT_STREQ(Options.KestovanCommand, "A:\\BIN\\KESTOVAN -Q");  // upper-cased for the list
  EXPECT_STREQ(OptionLines[5], "ＫＥＳＴＯＶＡＮ     : A:\\BIN\\KESTOVAN -Q");
}

// The dialog is columns 15 to 66 and rows 5 to 21, item 5 on row 15: a long item shows
// only its first 50 cells, inside the frame, and its prompt is still the label.
TEST_F(SetOptionsTest, ALongItemIsCutInsideTheFrame) {
  const std::string ri = "A:\\" + std::string(60, 'R') + "\\";
  std::strcpy(Options.RIDirectory, ri.c_str());
  const int frame = BarAttribute(13);
  auto inside_frame = [&] {
    EXPECT_TRUE(Shows(16, 15, "ＲＩディレクトリ     : A:\\" + std::string(24, 'R'))) << Screen();
    for (int x = 15; x <= 66; ++x) {
      EXPECT_EQ(Attr(x, 5), frame) << "column " << x;
      EXPECT_EQ(Attr(x, 21), frame) << "column " << x;
    }
    for (int y = 5; y <= 21; ++y) {
      EXPECT_EQ(Attr(15, y), frame) << "row " << y;
      EXPECT_EQ(Attr(66, y), frame) << "row " << y;
    }
    for (int x = 1; x <= conio::kScreenWidth; ++x) {
      if (x < 16 || x > 65) {
        EXPECT_NE(Text(x, 15, 1), "R") << "column " << x;
      }
    }
    EXPECT_EQ(console.RowText(16).find('R'), std::string::npos) << Screen();
  };
  Then(inside_frame);
  Type("2222");
  Then([&] {
    inside_frame();
    EXPECT_NE(Attr(16, 15) & conio::kReverse, 0);
    EXPECT_NE(Attr(65, 15) & conio::kReverse, 0);  // the bar covers the 50 cells
  });
  Type("\r");
  Then([&] { EXPECT_TRUE(console.RowText(22).find("ＲＩディレクトリ") != std::string::npos) << Screen(); });
  console.PushKey(keys::kEscape);
  Then(inside_frame);
  Run();
  EXPECT_EQ(Options.RIDirectory, ri);
}

TEST_F(SetOptionsTest, TheLastItemLeavesTheDialog) {
  Choose(1, 7);
  ASSERT_TRUE(RunScripted(SetOptions));
  EXPECT_EQ(WindowCount, 0);
}

TEST_F(OptionMenuTest, OptionLinesUpperCaseTheSettingsAndFitTheirBuffers) {
  std::strcpy(Options.CustomArchiver, "lha e");
  Options.Archiver = Custom;
  std::strcpy(Options.WorkDirectory, "a:\\デa\\");  // デ is 83 66
  std::string ri = "A:\\";
  while (ri.size() < kPathMax - 1) ri += "ソ";  // 83 5C: a cut must not split it
  ri += "\\";
  std::strcpy(Options.RIDirectory, ri.c_str());
  Options.SourceDriveCount = 4;
  for (int i = 0; i < 4; ++i) std::strcpy(Options.SourceDrives[i], std::string(40, 'b').c_str());

  BuildOptionLines();
  EXPECT_STREQ(OptionLines[0], "アーカイバ&オプション: lha e");  // shown as stored
  EXPECT_STREQ(Options.WorkDirectory, "A:\\デA\\");
  EXPECT_STREQ(OptionLines[3], "ワークドライブ       : A:\\デA\\");
  EXPECT_STREQ(OptionLines[6], "オプションメニューに戻る");
  EXPECT_EQ(OptionLines[7], nullptr);

  // 23 bytes of label, "A:\" and as many whole ソ as fit in 79 bytes.
  std::string expected = std::string("ＲＩディレクトリ     : ") + "A:\\";
  while (expected.size() + 2 <= kOptionLineSize - 1) expected += "ソ";
  EXPECT_EQ(std::string(OptionLines[4]), expected);
  EXPECT_EQ(std::strlen(OptionLines[2]), static_cast<size_t>(kOptionLineSize - 1));
  EXPECT_EQ(std::string(OptionLines[2]).substr(23, 3), "BBB");
}

TEST_F(OptionMenuTest, TheOptionListShowsSixLinesInsideItsFrame) {
  std::strcpy(Options.RIDirectory, ("A:\\" + std::string(100, 'r') + "\\").c_str());
  Then([&] {
    const char* lines[] = {"アーカイバ&オプション: LHARC", "リストアドライブ     : A:\\",
                           "ソースドライブ       : B: C: ", "ワークドライブ       : \\",
                           "ＲＩディレクトリ     : A:\\RRR", "ＫＥＳＴＯＶＡＮ     : KESTOVAN"};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Shows(16, 7 + 2 * i, lines[i])) << Screen();
    EXPECT_TRUE(ScreenHas("オプション一覧"));
    // The long line stops inside the frame: columns 16 to 65.
    EXPECT_TRUE(Shows(16 + 49, 15, "R")) << Screen();
    EXPECT_EQ(Attr(66, 15), 2 | conio::kReverse);
    EXPECT_EQ(Attr(15, 16), 2 | conio::kReverse);
    EXPECT_TRUE(Shows(16, 16, "  ")) << Screen();
  });
  Type("x");  // any key
  ASSERT_TRUE(RunScripted(ShowOptions));
  EXPECT_EQ(WindowCount, 0);
  EXPECT_EQ(console.KeysLeft(), 0u);
}

TEST_F(OptionMenuTest, TheMenuRunsItsItemsAndMakesTheWorkDirectoryCurrent) {
  std::filesystem::create_directories(drives_.Folder('A') + "/WORK");
  Choose(1, 1);  // show the options
  Type("x");
  Choose(1, 2);  // the bar is still on item 1: change them
  Choose(1, 4);
  Type("a:\\work\r");
  console.PushKey(keys::kEscape);
  Then([&] {
    // Back in the menu, the bar on the item chosen last.
    const std::string item = "オプションの変更";
    const int x = 21 + (40 - static_cast<int>(item.size())) / 2;
    EXPECT_TRUE(Shows(x, 8, item)) << Screen();
    EXPECT_EQ(Attr(x, 8), 15 | conio::kReverse);
  });
  Choose(2, 5);
  ASSERT_TRUE(RunScripted(OptionMenu));
  EXPECT_EQ(WindowCount, 0);
  EXPECT_STREQ(Options.WorkDirectory, "A:\\WORK\\");
  char dir[66];
  EXPECT_EQ(dos::getdisk(), 0);
  ASSERT_EQ(dos::getcurdir(1, dir), 0);
  EXPECT_STREQ(dir, "WORK");

  console.PushKey(keys::kEscape);
  ASSERT_TRUE(RunScripted(OptionMenu));
  EXPECT_EQ(WindowCount, 0);
  EXPECT_EQ(console.KeysLeft(), 0u);
}

}  // namespace

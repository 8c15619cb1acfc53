/*
 * Tests the loading and saving of the option file through their dialogs, with checks of the boxes
 * queued between the keys. A routine asks first, acts on yes and confirms in a second box that has
 * to be closed by a key. Both use the path in Options.OptionFilePath, so a name typed while saving
 * is also the one loaded from later. The results are read from Options and from the files in the
 * drive sandbox.
 */
#include "shell/option_load_save.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "console/keys.h"
#include "shell/option_menu_fixture.h"
#include "support/file_tree.h"

namespace {

using option_test::OptionMenuTest;
using testsupport::HostExists;
using testsupport::ReadHostFile;

class LoadSaveTest : public OptionMenuTest {
 protected:
  // A check that a box showing text is up now.
  void ExpectBox(const std::string& text) {
    // The text is captured by value, since the box comes up only when the routine runs later.
    Then([this, text] { EXPECT_TRUE(ScreenHas(text)) << Screen(); });
  }
  void Run(void (*routine)()) {
    ASSERT_TRUE(RunScripted(routine));
    EXPECT_EQ(console.KeysLeft(), 0u);
    EXPECT_EQ(WindowCount, 0);
  }
};

TEST_F(LoadSaveTest, LoadAnsweredNOrEscReadsNothing) {
  drives_.WriteFile('Z', "MIRALOFT.OPT", "-z\r\n");
  // The braces turn the characters into int, so that the list has one element type together with
  // kEscape.
  for (const int answer : {int{'N'}, int{' '}, keys::kEscape}) {
    SCOPED_TRACE(answer);
    const int bells = console.BellCount();
    ExpectBox("オプションファイルを読み込みます");
    ExpectBox("よろしいですか？(Y/N)");
    console.PushKey(answer);
    Run(LoadOptions);
    EXPECT_EQ(Options.Archiver, LHARC);
    EXPECT_EQ(console.BellCount(), bells + 1);
  }
}

TEST_F(LoadSaveTest, LoadReadsTheFileAndSaysSo) {
  // The last drive word is the restore drive and the ones before it are the sources: B: and C:,
  // then D:.
  drives_.WriteFile('Z', "MIRALOFT.OPT", "-z\r\n-wA:\\WORK\r\nB:\r\nC:\r\nD:\r\n");
  Type("Y");
  ExpectBox("オプションファイルを読み込みました。");
  ExpectBox("Push RETURN");
  Type("\r");
  Run(LoadOptions);
  EXPECT_EQ(Options.Archiver, PKUNZIP);
  EXPECT_STREQ(Options.WorkDirectory, "A:\\WORK\\");
  EXPECT_STREQ(Options.RestoreDrive, "D:");  // taken as it stands
  EXPECT_EQ(Options.SourceDriveCount, 2);
}

TEST_F(LoadSaveTest, LoadWithoutAnyOptionFileKeepsTheSettingsAndSaysItWasRead) {
  // Not the LHARC that the fixture starts with, so a load that fell back to the defaults would be
  // noticed.
  Options.Archiver = LARC;
  std::strcpy(Options.OptionFilePath, "Z:\\NONE.OPT");
  Type("\r");  // RETURN answers yes
  ExpectBox("オプションファイルを読み込みました。");
  Type("\r");
  Run(LoadOptions);
  EXPECT_EQ(Options.Archiver, LARC);
  EXPECT_STREQ(Options.OptionFilePath, "Z:\\NONE.OPT");
  EXPECT_STREQ(Options.RestoreDrive, "A:\\");
  EXPECT_EQ(Options.SourceDriveCount, 2);
}

TEST_F(LoadSaveTest, SaveUnderANewNameGivenAfterN) {
  Options.Archiver = PKUNZIP;
  ExpectBox("オプションファイルを保存します");
  ExpectBox("ファイル名はZ:\\MIRALOFT.OPTです。");
  ExpectBox("エスケープキー(ESC)で中止します。");
  // N does not end the dialog: it leads to the name input, and the question then comes back with
  // the new name. The file is written only at the Y.
  Type("N");
  Then([&] { EXPECT_TRUE(console.RowText(22).find("オプションファイル名") != std::string::npos) << Screen(); });
  Type("A:\\NEW.OPT\r");
  ExpectBox("ファイル名はA:\\NEW.OPTです。");
  Type("Y");
  ExpectBox("保存しました。");
  Type("\r");
  Run(SaveOptions);
  EXPECT_STREQ(Options.OptionFilePath, "A:\\NEW.OPT");
  EXPECT_FALSE(drives_.Exists('Z', "MIRALOFT.OPT"));
  // The restore drive appears twice, as -r and as the last drive word after the sources.
  EXPECT_EQ(drives_.ReadFile('A', "NEW.OPT"), "-bKESTOVAN\r\n-rA:\\\r\n-w\\\r\n-z\r\nB:\r\nC:\r\nA:\\\r\n");

  // Later loads and saves use the new name.
  drives_.WriteFile('A', "NEW.OPT", "-k\r\n");
  // Y answers the question, RETURN closes the box that follows.
  Type("Y\r");
  Run(LoadOptions);
  EXPECT_EQ(Options.Archiver, PKUNPAK);
  ExpectBox("ファイル名はA:\\NEW.OPTです。");
  Type("\r\r");
  Run(SaveOptions);
  // The first 28 bytes are the four option lines, 12 + 7 + 5 + 4 with their line ends; the last of
  // them shows the archiver just loaded.
  EXPECT_EQ(drives_.ReadFile('A', "NEW.OPT").substr(0, 28), "-bKESTOVAN\r\n-rA:\\\r\n-w\\\r\n-k\r\n");
}

TEST_F(LoadSaveTest, SaveCancelledOrNoNameTypedKeepsTheOldName) {
  // Both ways out of the name input, ESC and an empty line, return to the question with the old
  // name; only ESC at the question itself ends the dialog.
  Type("N");
  console.PushKey(keys::kEscape);  // in the name input
  ExpectBox("ファイル名はZ:\\MIRALOFT.OPTです。");
  Type("N\r");  // RETURN on an empty name
  ExpectBox("ファイル名はZ:\\MIRALOFT.OPTです。");
  console.PushKey(keys::kEscape);  // at the question: nothing is saved
  Run(SaveOptions);
  EXPECT_STREQ(Options.OptionFilePath, "Z:\\MIRALOFT.OPT");
  EXPECT_FALSE(drives_.Exists('Z', "MIRALOFT.OPT"));
}

TEST_F(LoadSaveTest, ANameLongerThanThePathFieldIsRefused) {
  Type("N");
  Type("A:\\" + std::string(126, 'N') + "\r");  // 129 bytes
  ExpectBox("128バイトまで入力できます。");
  Type("\r");
  ExpectBox("ファイル名はZ:\\MIRALOFT.OPTです。");
  console.PushKey(keys::kEscape);
  Run(SaveOptions);
  EXPECT_STREQ(Options.OptionFilePath, "Z:\\MIRALOFT.OPT");
}

TEST_F(LoadSaveTest, AFileThatCannotBeCreatedIsReported) {
  std::strcpy(Options.OptionFilePath, "A:\\NODIR\\X.OPT");
  // Counted before the script runs; the check below is evaluated in the middle of it.
  const int bells = console.BellCount();
  Type("Y");
  ExpectBox("保存できませんでした。");
  Then([&] { EXPECT_EQ(console.BellCount(), bells + 2); });  // the question and the failure
  Type("\r");
  Run(SaveOptions);
  EXPECT_STREQ(Options.OptionFilePath, "A:\\NODIR\\X.OPT");
  EXPECT_FALSE(HostExists(drives_.Folder('A') + "/NODIR"));
}

// Up to 60 bytes are shown whole. Beyond that, three dots and the last 57 bytes take their place,
// again 60 in all. In the last case the cut falls inside a character, whose remaining byte is
// dropped too: 56 bytes are left, 28 times ソ.
TEST_F(LoadSaveTest, ALongFileNameIsShortenedToItsEndAtACharacterBoundary) {
  struct Case {
    std::string path;
    std::string line;
  } cases[] = {
      {"Z:\\MIRALOFT.OPT", "ファイル名はZ:\\MIRALOFT.OPTです。"},
      // 60 bytes: the most that is shown whole.
      {"A:\\" + std::string(57, 'D'), "ファイル名はA:\\" + std::string(57, 'D') + "です。"},
      {"A:\\" + std::string(58, 'D'), "ファイル名は..." + std::string(57, 'D') + "です。"},
      {"A:\\" + std::string(125, 'D'), "ファイル名は..." + std::string(57, 'D') + "です。"},
      // 4 bytes, then 62 times ソ (83 5C): the last 57 bytes would start with a trail byte.
      {[] { std::string p = "A:\\Y"; for (int i = 0; i < 62; ++i) p += "ソ"; return p; }(),
       [] { std::string l = "ファイル名は..."; for (int i = 0; i < 28; ++i) l += "ソ"; return l + "です。"; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    // strcpy does not check the length, so a case longer than the path field must stop here.
    ASSERT_LE(c.path.size(), static_cast<size_t>(kPathMax));
    std::strcpy(Options.OptionFilePath, c.path.c_str());
    BuildFileNameLine();
    EXPECT_EQ(std::string(FileNameLine), c.line);
    // 12 bytes before the name, 60 for the name and 6 after it make 78, the longest line possible
    // here.
    EXPECT_LE(std::strlen(FileNameLine), 78u);
  }
}

}  // namespace

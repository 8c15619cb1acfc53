// A partial restore as a user does it, in a terminal (a tmux pane): the backup index of
// a two-disk set loaded from the restore menu, a restore index file picked with the file
// selector, the partial restore, and the list saved under a new name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/fixtures.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::Tmux;
using testsupport::U8;
using testsupport::WriteHostFile;

constexpr char kGplDigest[] = "8177f97513213526df2cf6184d8ff986c675afb514d4e68a404010521b880643";

// Drives A: (fixed: the restore drive, started in A:\RI, which is the RI directory),
// and B: and C: (floppies) holding disks 1 and 2 of a backup set whose archives each
// hold the file gpl-2.
class PartialRestoreInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_FAIL() << "tmux is needed (tools/install-deps installs it)";
    REQUIRE_FIXTURE_ARCHIVES(archives);
    const std::string archive = ReadHostFile(archives / "lharc113/lh1.lzh");
    ASSERT_FALSE(archive.empty());
    const auto disk = [&](const std::string& folder, const std::string& index_name,
                          const std::vector<std::pair<std::string, std::string>>& dirs) {
      std::string index = "DISK " + index_name.substr(5, 3) + "\r\n";
      int line = 1;
      for (const auto& [name, path] : dirs) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", line++);
        index += number + name + " " + path + "\r\n";
        WriteHostFile(Home() / folder / name, archive);
      }
      WriteHostFile(Home() / folder / index_name, index);
    };
    disk("B", "INDEX001.TXT",
         {{"B0000001.LZH", "C:\\DATA"}, {"B0000002.LZH", "C:\\DATA\\SUB"}, {"B0000003.LZH", "C:\\DATABASE"}});
    disk("C", "INDEX002.TXT",
         {{"B0000004.LZH", "C:\\DOC\\MEMO"}, {"B0000005.LZH", "C:\\DOCS"}, {"B0000006.LZH", "\\GAME"}});
    WriteHostFile(A() / "RI" / "WANT.RI", ":\\DATA\r\n:C:\\DOC\r\n");
    WriteHostFile(A() / "RI" / "GAMES.RI", ":\\GAME\r\n");
    fs::create_directories(Home() / "config" / "miraloft");
  }

  fs::path Home() const { return home_.path(); }
  fs::path A() const { return Home() / "A"; }

  // Starts the program in the pane; it stays after the program ends, with its status.
  void StartProgram() {
    const std::string h = Home().string();
    ASSERT_TRUE(tmux_.StartShell(testsupport::ProgramLine({.cwd = h + "/A/RI",
                                                           .drives = "A=fixed:" + h + "/A;B=floppy:" + h +
                                                                     "/B;C=floppy:" + h + "/C",
                                                           .config_home = h + "/config",
                                                           .env = {"HOME=" + h}})));
  }

  // Waits for text (UTF-8) on the screen, then sends keys. False, with a failure
  // recorded, when the text did not come.
  bool At(const std::string& text, const std::vector<std::string>& keys) {
    if (!tmux_.WaitForText(text, 20000)) {
      ADD_FAILURE() << "waiting for " << text << "\n" << tmux_.Capture();
      return false;
    }
    if (!keys.empty()) tmux_.SendKeys(keys);
    return true;
  }

  // The row (1-based) of the pane that shows text, or 0.
  int RowOf(const std::string& text) {
    const std::vector<std::string> lines = tmux_.Lines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
    return 0;
  }

  bool Restored(const std::string& dir) const {
    return testsupport::Sha256HexOfFile(A() / dir / "gpl-2") == kGplDigest;
  }

  testsupport::TempDir home_{"miraloft-e2e-partial"};
  Tmux tmux_;
};

TEST_F(PartialRestoreInTerminal, LoadsBothListsRestoresTheChosenDirectoriesAndSavesTheList) {
  StartProgram();
  const std::string menu = U8(u8"リストアメニュー");
  ASSERT_TRUE(At(U8(u8"メインメニュー"), {"2", "Enter"}));

  // Item 1: both disks are in their drives, so one scan loads both index files.
  ASSERT_TRUE(At(menu, {"Enter"}));
  ASSERT_TRUE(At(U8(u8"インデックスファイルを入力します。"), {"Enter"}));
  ASSERT_TRUE(At(U8(u8"続いてインデックスファイルを入力します。"), {"Escape"}));

  // Item 2: the file selector over A:\RI\ lists the two files; WANT.RI is picked.
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string& s) {
    return s.find(U8(u8"続いて")) == std::string::npos && s.find(menu) != std::string::npos;
  })) << tmux_.Capture();
  ASSERT_TRUE(At(menu, {"2", "Enter"}));
  ASSERT_TRUE(tmux_.WaitForText(U8(u8"ファイル選択[A:\\RI\\]"))) << tmux_.Capture();
  ASSERT_TRUE(tmux_.WaitForText("GAMES.RI")) << tmux_.Capture();
  const int want = RowOf("WANT.RI");
  const int games = RowOf("GAMES.RI");
  ASSERT_TRUE(want > 0 && games > 0) << tmux_.Capture();
  tmux_.SendKeys(want < games ? std::vector<std::string>{"2", "Enter"} : std::vector<std::string>{"2", "2", "Enter"});

  // Item 6, four down from item 2: the partial restore runs the archiver for each
  // match, then the menu comes back.
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string& s) {
    return s.find(U8(u8"ファイル選択")) == std::string::npos && s.find(menu) != std::string::npos;
  })) << tmux_.Capture();
  tmux_.SendKeys({"2", "2", "2", "2", "Enter"});
  ASSERT_TRUE(tmux_.WaitFor(
      [&](const std::string& s) { return Restored("DOC/MEMO") && s.find(menu) != std::string::npos; }, 60000))
      << tmux_.Capture();

  EXPECT_TRUE(Restored("DATA"));
  EXPECT_TRUE(Restored("DATA/SUB"));
  EXPECT_TRUE(Restored("DOC/MEMO"));
  EXPECT_FALSE(fs::exists(A() / "DATABASE"));
  EXPECT_FALSE(fs::exists(A() / "DOCS"));
  EXPECT_FALSE(fs::exists(A() / "GAME"));
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(A())) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"DATA", "DOC", "RI"}));

  // Item 4, two up: 'N' asks for another name, which the confirmation then shows.
  tmux_.SendKeys({"8", "8", "Enter"});
  ASSERT_TRUE(At(U8(u8"A:\\RI\\WANT.RIに"), {"n"}));
  ASSERT_TRUE(At(U8(u8"リストアインデックスファイル名"), {}));
  tmux_.SendText("NEW.RI");
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(At(U8(u8"A:\\RI\\NEW.RIに"), {"y"}));
  // The box closes before the list is written (in place at once, by a rename).
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string& s) {
    return s.find(U8(u8"よろしいですか")) == std::string::npos && s.find(menu) != std::string::npos &&
           fs::exists(A() / "RI" / "NEW.RI");
  })) << tmux_.Capture();
  EXPECT_EQ(ReadHostFile(A() / "RI" / "NEW.RI"), ":A:\\DATA\\\r\n:A:\\DOC\\\r\n");
  EXPECT_EQ(ReadHostFile(A() / "RI" / "WANT.RI"), ":\\DATA\r\n:C:\\DOC\r\n");

  // Back to the main menu (whose title row the restore menu never covers) and out.
  tmux_.SendKeys({"Escape"});
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string& s) { return s.find(menu) == std::string::npos; }))
      << tmux_.Capture();
  tmux_.SendKeys({"2", "2", "Enter"});
  EXPECT_EQ(tmux_.WaitForExit(), 0) << tmux_.Capture();
}

}  // namespace

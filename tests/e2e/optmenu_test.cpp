// The option menu and the companion program on a real terminal: settings changed and
// saved in one run are there in the next, and a companion program of the user's own is
// started from MIRALOFT_PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

using testsupport::ProgramLine;
using testsupport::ReadHostFile;
using testsupport::TempDir;
using testsupport::Tmux;
using testsupport::U8;
using testsupport::WriteHostProgram;

class OptionMenuTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_FAIL() << "tmux is needed (tools/install-deps installs it)";
    const std::string root = temp_.path();
    std::filesystem::create_directories(root + "/A/WORK");
    std::filesystem::create_directories(root + "/B");
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::create_directories(root + "/config");
    WriteHostProgram(root + "/bin/kestovan", "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + root + "/args.txt'\n");
  }

  // Runs the program in the pane of tmux, on drives A: (fixed) and B: (floppy) and with
  // the companion program on MIRALOFT_PATH, all in the fixture's folder.
  void Start(Tmux& tmux) {
    const std::string root = temp_.path();
    ASSERT_TRUE(tmux.StartShell(ProgramLine({.cwd = root,
                                             .drives = "A=fixed:" + root + "/A;B=floppy:" + root + "/B",
                                             .config_home = root + "/config",
                                             .env = {"MIRALOFT_PATH=" + root + "/bin"}})));
    ASSERT_TRUE(tmux.WaitForText(U8(u8"メインメニュー"))) << tmux.Capture();
  }

  // Waits until screen row y (1-based) shows text.
  static bool WaitForRow(Tmux& tmux, int y, const std::string& text) {
    return tmux.WaitForLines([&](const std::vector<std::string>& lines) {
      return static_cast<int>(lines.size()) >= y && lines[y - 1].find(text) != std::string::npos;
    });
  }

  TempDir temp_;
};

TEST_F(OptionMenuTerminal, SavedSettingsComeBackAndTheCompanionProgramRuns) {
  const std::string root = temp_.path();
  {
    Tmux tmux;
    Start(tmux);
    tmux.SendText("22");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText(U8(u8"オプションメニュー"))) << tmux.Capture();
    tmux.SendText("2");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText(U8(u8"RETURNで入力"))) << tmux.Capture();

    tmux.SendKeys({"Enter"});  // the archiver
    ASSERT_TRUE(WaitForRow(tmux, 22, U8(u8"アーカイバ&オプション"))) << tmux.Capture();
    tmux.SendText("pkunzip");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText(U8(u8"アーカイバ&オプション: PKUNZIP"))) << tmux.Capture();

    tmux.SendText("222");  // the work directory
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(WaitForRow(tmux, 22, U8(u8"ワークドライブ"))) << tmux.Capture();
    tmux.SendText("a:\\work");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText(U8(u8"ワークドライブ       : A:\\WORK\\"))) << tmux.Capture();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find(U8(u8"RETURNで入力")) == std::string::npos; }))
        << tmux.Capture();

    tmux.SendText("22");  // from the change item down to the save item
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText(U8(u8"ファイル名はZ:\\MIRALOFT.OPTです。"))) << tmux.Capture();
    tmux.SendText("Y");
    ASSERT_TRUE(tmux.WaitForText(U8(u8"保存しました。"))) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find(U8(u8"保存しました。")) == std::string::npos; }))
        << tmux.Capture();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find(U8(u8"オプションメニュー")) == std::string::npos; }))
        << tmux.Capture();
    tmux.SendKeys({"Escape"});
    ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Capture();
  }
  const std::string saved = ReadHostFile(root + "/config/miraloft/MIRALOFT.OPT");
  EXPECT_NE(saved.find("-z\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("-wA:\\WORK\\\r\n"), std::string::npos) << saved;

  Tmux tmux;
  Start(tmux);
  tmux.SendText("22");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText(U8(u8"オプションメニュー"))) << tmux.Capture();
  tmux.SendKeys({"Enter"});  // the option list
  ASSERT_TRUE(tmux.WaitForText(U8(u8"オプション一覧"))) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText(U8(u8"アーカイバ&オプション: PKUNZIP"))) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText(U8(u8"ワークドライブ       : A:\\WORK\\"))) << tmux.Capture();
  tmux.SendText("x");
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find(U8(u8"オプション一覧")) == std::string::npos; }))
      << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.find(U8(u8"オプションメニュー")) == std::string::npos; }))
      << tmux.Capture();

  tmux.SendText("88");  // from the option item up to the companion program
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText(U8(u8"起動オプション／引数の入力"))) << tmux.Capture();
  tmux.SendText("A:");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("KESTOVAN A:")) << tmux.Capture();
  tmux.SendText("Y");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) { return !ReadHostFile(root + "/args.txt").empty(); }))
      << tmux.Capture();
  // It ran in the work directory saved before, which is also what A: names now.
  const std::string work = std::filesystem::canonical(root + "/A/WORK").string();
  EXPECT_EQ(ReadHostFile(root + "/args.txt"), work + "\n" + work + "\n");
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
    return s.find(U8(u8"メインメニュー")) != std::string::npos &&
           s.find(U8(u8"ＫＥＳＴＯＶＡＮを")) == std::string::npos;
  })) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_EQ(tmux.WaitForExit(), 0) << tmux.Capture();
}

}  // namespace

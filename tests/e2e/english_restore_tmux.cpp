// A whole restore from the menus on a real terminal under LANG=en_US.UTF-8: every
// screen on its way is English (installed or not, the locale asks for English), and
// the run reaches its end.
#include <gtest/gtest.h>
#include <locale.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WriteHostFile;

TEST(EnglishOnTerminal, AFullRestoreFromTheMenusRunsToItsEndInEnglish) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir home;
  const std::string d = home.path();
  for (const char* f : {"/A", "/config"}) fs::create_directories(d + f);
  WriteHostFile(d + "/src/memo/MEMO.TXT", "Meeting on Monday.\r\n");
  WriteHostFile(d + "/src/big/BIG.DAT", std::string(90000, 'b'));
  // Disk 1: an LZH and the first part of a stored one split over disks 1 and 2. An
  // index line of disk 2 names an archive no disk holds: its directory fails.
  WriteHostFile(d + "/set.txt",
                "disk 1\n"
                "dir C:\\DOC\\MEMO lzh " +
                    d +
                    "/src/memo\n"
                    "dir C:\\BIG lzh " +
                    d +
                    "/src/big split=50000\n"
                    "dir C:\\GONE lzh " +
                    d + "/src/memo\n");
  const testsupport::ProgramResult made =
      testsupport::RunProgram({std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", d + "/set", d + "/set.txt"}, d);
  ASSERT_EQ(made.status, 0) << made.output;
  for (const fs::directory_entry& e : fs::directory_iterator(d + "/set/DISK002"))
    if (e.path().extension() == ".LZH") fs::remove(e.path());
  fs::create_directory_symlink(d + "/set/DISK001", d + "/fd1");

  testsupport::Tmux tmux;
  ASSERT_TRUE(tmux.StartShell(
      testsupport::ProgramLine({.cwd = d + "/A",
                                .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/fd1;C=floppy:" + d + "/fd2",
                                .config_home = d + "/config",
                                .env = {"HOME=" + d, "LANG=en_US.UTF-8"}})));
  // Each step: what the screen shows in English, then the keys that answer it.
  struct Step {
    const char* shows;
    std::vector<std::string> keys;
    std::function<void()> before = {};
  };
  const std::vector<Step> steps = {
      {"Main menu", {"2", "2", "Enter"}},  // to the option menu
      {"Option menu", {"Enter"}},          // show the options
      {"Archiver & options   : LHARC", {"x"}},
      {"Back to the main menu", {"Escape"}},
      {"Start KESTOVAN", {"8", "Enter"}},               // the main menu again, then the restore menu
      {"Restore menu", {"2", "2", "2", "2", "Enter"}},  // full restore
      {"Put the disk holding B0000002.002 into a drive.",
       {"Enter"},
       [&] { fs::create_directory_symlink(d + "/set/DISK002", d + "/fd2"); }},
      {"If there are no more split parts, press 'N';", {"N"}},
      {"Put the disk holding B0000003.001 into a drive.", {"N"}},  // the archive no disk holds
      {"the restore failed.", {"N"}},
      {"Put the disk holding INDEX003.TXT into a drive.", {"Escape"}},
      {"Partial restore", {"Escape"}},
      {"Load / change / save options", {"Escape"}},
  };
  for (const Step& step : steps) {
    const bool shown = tmux.WaitForText(step.shows, 30000);
    ASSERT_TRUE(shown) << "waited for " << step.shows << " and saw:\n" << tmux.Capture();
    // No Japanese text: in UTF-8 it would show as itself, in ASCII as '?' and a blank.
    const std::string screen = tmux.Capture();
    EXPECT_EQ(screen.find("リストア"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("? ? "), std::string::npos) << screen;
    if (step.before) step.before();
    tmux.SendKeys(step.keys);
  }
  const int status = tmux.WaitForExit(30000);
  ASSERT_NE(status, -1) << tmux.Capture();
  EXPECT_EQ(status, 2);  // one directory failed
  const std::string end = tmux.Capture();
  EXPECT_NE(end.find("miraloft: 2 restored, 1 failed, 0 skipped"), std::string::npos) << end;
  EXPECT_TRUE(fs::exists(d + "/A/DOC/MEMO/MEMO.TXT") || fs::exists(d + "/A/DOC/MEMO/memo.txt"));
  EXPECT_EQ(fs::file_size(fs::exists(d + "/A/BIG/BIG.DAT") ? d + "/A/BIG/BIG.DAT" : d + "/A/BIG/big.dat"), 90000u);
}

// A locale of no charset but ASCII has no catalog of its own: its screens are the
// English ones, with no '?' where a Japanese character could not be shown.
TEST(EnglishOnTerminal, AnAsciiLocaleShowsTheEnglishScreens) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir home;
  const std::string d = home.path();
  for (const char* f : {"/A", "/config"}) fs::create_directories(d + f);
  testsupport::Tmux tmux;
  ASSERT_TRUE(tmux.StartShell(testsupport::ProgramLine({.cwd = d + "/A",
                                                        .drives = "A=fixed:" + d + "/A",
                                                        .config_home = d + "/config",
                                                        .env = {"HOME=" + d, "LANG=C", "LC_ALL=", "LANGUAGE="}})));
  for (const auto& [shows, keys] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"Main menu", {"2", "Enter"}}, {"Restore menu", {"Escape"}}, {"Quit", {"Escape"}}}) {
    ASSERT_TRUE(tmux.WaitForText(shows, 30000)) << "waited for " << shows << " and saw:\n" << tmux.Capture();
    const std::string screen = tmux.Capture();
    EXPECT_EQ(screen.find('?'), std::string::npos) << screen;
    EXPECT_NE(screen.find("MIRALOFT  Restore Utility"), std::string::npos) << screen;
    tmux.SendKeys(keys);
  }
}

// A Japanese locale asks for no other language: the screens are those of C.UTF-8, cell
// for cell and attribute for attribute, menu after menu.
TEST(EnglishOnTerminal, AJapaneseLocaleShowsTheScreensAsCUtf8Does) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  if (locale_t ja = ::newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr)) {
    ::freelocale(ja);
  } else {
    GTEST_SKIP() << "the locale ja_JP.UTF-8 is not installed";
  }
  using Screen = std::vector<std::string>;
  const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
      {testsupport::U8(u8"メインメニュー"), {"2", "Enter"}},  // to the restore menu
      {testsupport::U8(u8"全リストア"), {"2", "2", "2", "2", "2"}},
      {testsupport::U8(u8"全リストア"), {"Escape"}}};
  // Each step's screen once it has settled (the same in two looks in a row) or, given
  // the screens to match, once it is that screen.
  const auto run = [&](const std::string& lang, const std::vector<Screen>* match) {
    testsupport::TempDir home;
    const std::string d = home.path();
    for (const char* f : {"/A", "/config"}) fs::create_directories(d + f);
    testsupport::Tmux tmux;
    std::vector<Screen> shown;
    EXPECT_TRUE(tmux.StartShell(testsupport::ProgramLine({.cwd = d + "/A",
                                                          .drives = "A=fixed:" + d + "/A",
                                                          .config_home = d + "/config",
                                                          .env = {"HOME=" + d, "LANG=" + lang, "LANGUAGE="}})));
    for (const auto& [shows, keys] : steps) {
      EXPECT_TRUE(tmux.WaitForText(shows, 30000)) << lang << ": waited for " << shows << ":\n" << tmux.Capture();
      Screen last;
      const bool settled = tmux.WaitForLines(
          [&](const Screen& now) {
            if (match) return now == (*match)[shown.size()];
            const bool same = now == last;
            last = now;
            return same;
          },
          30000, true);
      EXPECT_TRUE(settled) << lang << ", step " << shown.size() << ":\n" << tmux.Capture();
      shown.push_back(tmux.Lines(true));
      tmux.SendKeys(keys);
    }
    return shown;
  };
  const std::vector<Screen> c = run("C.UTF-8", nullptr);
  run("ja_JP.UTF-8", &c);
}

}  // namespace

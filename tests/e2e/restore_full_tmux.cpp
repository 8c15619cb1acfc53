// A batch restore of a three-disk backup set on a real terminal (a tmux pane): real
// MS-DOS LHarc, LArc and LHA archives, a ZIP, an ARC and an LHarc archive split over the
// first two disks, from two floppy drives with a disk change, into a fixed drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/fixtures.h"
#include "support/run_program.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ShellQuote;
using testsupport::U8;
using testsupport::WriteHostFile;
using testsupport::WriteHostProgram;

constexpr const char* kGpl2 = "8177f97513213526df2cf6184d8ff986c675afb514d4e68a404010521b880643";
constexpr const char* kLongTxt = "1211b353951c19b6e69a28c1f7ed5bdf123015e6e22b5d3109135c76f8488188";
constexpr const char* kHello = "a948904f2f0f479b8f8197694b30184b0d2ed1c1cd2a1ec0fb85d299a192a447";

// The file of folder whose name matches name without regard to case (the tools write
// the names of DOS archives in lower case), or "" when there is none.
std::string FileIn(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return e.path().string();
  }
  return {};
}

TEST(RestoreOnTerminal, ThreeDisksFromTwoFloppyDrivesWithADiskChange) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  REQUIRE_FIXTURE_ARCHIVES(archives);
  const std::string fixtures = archives.string();

  testsupport::TempDir home;
  const std::string d = home.path();
  for (const char* f : {"/A", "/config", "/bin"}) fs::create_directories(d + f);
  // The files of the ZIP and the ARC, with their digests.
  const std::vector<std::pair<std::string, std::string>> zip_files = {
      {"MEMO.TXT", "Meeting on Monday.\r\n"}, {"SUB/DEEP.TXT", std::string(5000, 'z')}};
  const std::vector<std::pair<std::string, std::string>> arc_files = {
      {"CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n"}, {"DATA.BIN", std::string(3000, '\x01') + "end"}};
  for (const auto& [name, bytes] : zip_files) WriteHostFile(d + "/src/zip/" + name, bytes);
  for (const auto& [name, bytes] : arc_files) WriteHostFile(d + "/src/arc/" + name, bytes);

  // Disk 1: LHarc, ZIP, ARC and part 1 of long.lzh; disk 2: part 2 and LArc; disk 3:
  // LHA and LArc.
  WriteHostFile(d + "/set.txt", "disk 1\n"
                                "dir C:\\LHARC\\LH1 copy " + fixtures + "/lharc113/lh1.lzh\n"
                                "dir C:\\ZIP zip " + d + "/src/zip\n" +
                                U8(u8"dir C:\\ソフト\\表計算 arc ") + d + "/src/arc\n"
                                "dir C:\\LONG copy " + fixtures + "/lharc113/long.lzh split=80000\n"
                                "dir \\LARC\\LZ5 copy " + fixtures + "/larc333/lz5.lzs\n"
                                "disk 3\n"
                                "dir C:\\LHA\\NEST copy " + fixtures + "/lha213/subdir.lzh\n"
                                "dir C:\\LARC\\LONG copy " + fixtures + "/larc333/long.lzs\n");
  const testsupport::ProgramResult made =
      testsupport::RunProgram({std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", d + "/set", d + "/set.txt"}, d);
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_TRUE(fs::exists(d + "/set/DISK002/B0000004.002"));

  // The set mixes archive kinds: a custom archiver hands each to the bundled adapter of
  // its kind.
  const std::string adapters = std::string(MIRALOFT_BUILD_DIR) + "/adapters";
  WriteHostProgram(d + "/bin/UNPACK", "#!/bin/sh\n"
                                   "case \"$1\" in\n"
                                   "  *.ZIP) exec " + ShellQuote(adapters + "/PKUNZIP") + " -x \"$1\" ;;\n"
                                   "  *.ARC) exec " + ShellQuote(adapters + "/PKUNPAK") + " -x \"$1\" ;;\n"
                                   "  *) exec " + ShellQuote(adapters + "/LHARC") + " x \"$1\" ;;\n"
                                   "esac\n");
  fs::create_directory_symlink(d + "/set/DISK001", d + "/fd1");  // disk 1 in B:, C: empty

  testsupport::Tmux tmux;
  ASSERT_TRUE(tmux.StartShell(testsupport::ProgramLine(
      {.cwd = d + "/A",
       .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/fd1;C=floppy:" + d + "/fd2",
       .config_home = d + "/config",
       .env = {"HOME=" + d, "MIRALOFT_PATH=" + d + "/bin"}},
      {"-AUNPACK", "B:", "C:", "A:"})));
  const auto wait = [&](std::u8string_view text) {
    const bool shown = tmux.WaitForText(U8(text), 30000);
    if (!shown) ADD_FAILURE() << "waited for " << U8(text) << " and saw:\n" << tmux.Capture();
    return shown;
  };

  // Part 2 of the split archive is on the disk not yet in C:.
  ASSERT_TRUE(wait(u8"B0000004.002の入ったディスクをドライブに入れてください。"));
  fs::create_directory_symlink(d + "/set/DISK002", d + "/fd2");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(wait(u8"B0000004.003の入ったディスク"));
  tmux.SendKeys({"N"});  // no further part
  // Disk 2 is read from C:; disk 3 goes into B: in place of disk 1.
  ASSERT_TRUE(wait(u8"INDEX003.TXTの入ったディスクをドライブに入れてください。"));
  fs::remove(d + "/fd1");
  fs::create_directory_symlink(d + "/set/DISK003", d + "/fd1");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(wait(u8"INDEX004.TXTの入ったディスクをドライブに入れてください。"));
  tmux.SendKeys({"Escape"});
  const int status = tmux.WaitForExit(30000);
  ASSERT_NE(status, -1) << tmux.Capture();
  EXPECT_EQ(status, 0);

  const std::string a = d + "/A";
  EXPECT_EQ(testsupport::Sha256HexOfFile(FileIn(a + "/LHARC/LH1", "gpl-2")), kGpl2);
  EXPECT_EQ(testsupport::Sha256HexOfFile(FileIn(a + "/LONG", "long.txt")), kLongTxt);
  EXPECT_EQ(testsupport::Sha256HexOfFile(FileIn(a + "/LARC/LZ5", "gpl-2")), kGpl2);
  EXPECT_EQ(testsupport::Sha256HexOfFile(FileIn(a + "/LHA/NEST/subdir/subdir2", "hello.txt")), kHello);
  EXPECT_EQ(testsupport::Sha256HexOfFile(FileIn(a + "/LARC/LONG", "long.txt")), kLongTxt);
  for (const auto& [name, bytes] : zip_files) {
    const fs::path p = fs::path(a + "/ZIP") / name;
    EXPECT_EQ(testsupport::Sha256HexOfFile(FileIn(p.parent_path(), p.filename().string())),
              testsupport::Sha256Hex(bytes))
        << name;
  }
  for (const auto& [name, bytes] : arc_files) {
    EXPECT_EQ(testsupport::Sha256HexOfFile(FileIn(a + U8(u8"/ソフト/表計算"), name)), testsupport::Sha256Hex(bytes))
        << name;
  }
  EXPECT_FALSE(fs::exists(a + "/B0000004.LZH"));  // the joined file is gone
}

}  // namespace

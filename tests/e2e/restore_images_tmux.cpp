// A batch restore on a real terminal (a tmux pane) of a whole disk set held by one
// floppy drive: three disk images of three kinds (.hdm, .fdi, .d88) and a damaged
// fourth, given by a glob, with an archive split over all three disks. The drive puts
// in each disk the program looks for; RETURN is never needed, N ends the split archive
// and ESC the set. Once more with files beside the images that are no images at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fat_images.h"
#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::U8;
using testsupport::WriteHostFile;

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

TEST(RestoreOnTerminal, AWholeSetOfImagesInOneDrive) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir home;
  const std::string d = home.path();
  for (const char* f : {"/A", "/config", "/images"}) fs::create_directories(d + f);

  // The directories: ONE on disk 1, BIG split over disks 1 to 3, TWO on disk 2 and
  // THREE on disk 3.
  const std::map<std::string, std::map<std::string, std::string>> dirs = {
      {"ONE", {{"MEMO.TXT", "Meeting on Monday.\r\n"}, {"SUB/DEEP.TXT", std::string(5000, 'z')}}},
      {"BIG", {{"NOISE.BIN", Noise(1000000, 7)}, {"README.TXT", "noise\r\n"}}},
      {"TWO", {{"TWO.TXT", "second disk\r\n"}}},
      {"THREE", {{"THREE.DAT", Noise(20000, 3)}}},
  };
  for (const auto& [dir, files] : dirs)
    for (const auto& [name, bytes] : files) WriteHostFile(d + "/src/" + dir + "/" + name, bytes);
  WriteHostFile(d + "/set.txt", "disk 1\n"
                                "dir C:\\ONE zip src/ONE\n"
                                "dir C:\\BIG zip src/BIG split=400000\n"
                                "dir C:\\THREE zip src/THREE\n");
  WriteHostFile(d + "/two.txt", "disk 1\ndir C:\\TWO zip src/TWO\n");
  const std::string tool = std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset";
  auto made = testsupport::RunProgram({tool, d + "/set", d + "/set.txt"}, d);
  ASSERT_EQ(made.status, 0) << made.output;
  made = testsupport::RunProgram({tool, d + "/two", d + "/two.txt"}, d);
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_TRUE(fs::exists(d + "/set/DISK003/B0000002.003"));
  ASSERT_FALSE(fs::exists(d + "/set/DISK002/INDEX002.TXT"));
  // Disk 2 holds a directory of its own too, so that each disk has its index file.
  fs::copy_file(d + "/two/DISK001/B0000001.ZIP", d + "/set/DISK002/B0000004.ZIP");
  WriteHostFile(d + "/set/DISK002/INDEX002.TXT", "DISK 002\r\n0001B0000004.ZIP C:\\TWO\r\n");

  const std::vector<std::pair<std::string, std::vector<uint8_t>>> images = {
      {"DISK001.hdm", testsupport::FolderImage(d + "/set/DISK001", tools::kPc98TwoHd)},
      {"DISK002.fdi", tools::FdiImage(testsupport::FolderImage(d + "/set/DISK002", tools::kPc98TwoHd), tools::kPc98TwoHd)},
      {"DISK003.d88", tools::D88Image(testsupport::FolderImage(d + "/set/DISK003", tools::kPc98TwoHd), tools::kPc98TwoHd)},
  };
  std::map<std::string, std::string> digests;
  for (const auto& [name, bytes] : images) {
    ASSERT_TRUE(testsupport::WriteBytes(d + "/images/" + name, bytes));
    digests[name] = testsupport::Sha256HexOfFile(d + "/images/" + name);
  }
  // The fourth: disk 1 cut short inside its root directory.
  WriteHostFile(d + "/images/DISK004.hdm", std::string(reinterpret_cast<const char*>(images[0].second.data()), 6000));
  digests["DISK004.hdm"] = testsupport::Sha256HexOfFile(d + "/images/DISK004.hdm");

  // Files the glob matches that are no disk image at all are no disks of the set: the
  // restore goes as it does without them, though the text sorts before the first disk.
  const std::map<std::string, std::string> strangers = {
      {"DISK001.doc", "Labels of the backup disks.\r\n"}, {"DISK000", ""}, {"DISK002.md5", std::string(777, '7')}};
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "with files that are no images beside the images" : "the images alone");
    fs::remove_all(d + "/A");
    fs::create_directories(d + "/A");
    if (beside) {
      for (const auto& [name, bytes] : strangers) {
        WriteHostFile(d + "/images/" + name, bytes);
        digests[name] = testsupport::Sha256HexOfFile(d + "/images/" + name);
      }
    }
    testsupport::Tmux tmux;
    ASSERT_TRUE(tmux.StartShell(testsupport::ProgramLine(
        {.cwd = d + "/A",
         .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/images/DISK*",
         .config_home = d + "/config",
         .env = {"HOME=" + d}},
        {"-Z", "B:", "A:"})));
    const auto wait = [&](std::u8string_view text) {
      const bool shown = tmux.WaitForText(U8(text), 30000);
      if (!shown) ADD_FAILURE() << "waited for " << U8(text) << " and saw:\n" << tmux.Capture();
      return shown;
    };
    // Parts 2 and 3 are found on disks 2 and 3 without a prompt; the first prompt is for
    // the part after the last.
    ASSERT_TRUE(wait(u8"B0000002.004の入ったディスクをドライブに入れてください。"));
    tmux.SendKeys({"N"});
    // Disks 2 and 3 are put in as their index files are looked for; no disk holds the
    // fourth index (the fourth image is damaged).
    ASSERT_TRUE(wait(u8"INDEX004.TXTの入ったディスクをドライブに入れてください。"));
    tmux.SendKeys({"Escape"});
    const int status = tmux.WaitForExit(30000);
    ASSERT_NE(status, -1) << tmux.Capture();
    EXPECT_EQ(status, 0);

    for (const auto& [dir, files] : dirs) {
      for (const auto& [name, bytes] : files) {
        EXPECT_EQ(testsupport::Sha256HexOfFile(d + "/A/" + dir + "/" + name), testsupport::Sha256Hex(bytes))
            << dir << "/" << name;
      }
    }
    for (const auto& [name, digest] : digests) {
      EXPECT_EQ(testsupport::Sha256HexOfFile(d + "/images/" + name), digest) << name << " changed";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(d + "/images"), fs::directory_iterator()),
              static_cast<ptrdiff_t>(digests.size()));
    EXPECT_FALSE(fs::exists(d + "/A/B0000002.ZIP"));  // the joined file is gone
  }
}

// A damaged disk in the drive is no disk: nothing is looked for on it. F1 puts the next
// disk of the set into the first floppy drive by hand.
TEST(RestoreOnTerminal, TheNextDiskKeyOverADamagedDisk) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir home;
  const std::string d = home.path();
  for (const char* f : {"/A", "/config", "/images"}) fs::create_directories(d + f);
  WriteHostFile(d + "/src/ONE/MEMO.TXT", "memo\r\n");
  WriteHostFile(d + "/set.txt", "dir C:\\ONE zip src/ONE\n");
  const auto made =
      testsupport::RunProgram({std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", "--images=d88", d + "/set", d + "/set.txt"}, d);
  ASSERT_EQ(made.status, 0) << made.output;
  fs::rename(d + "/set/DISK001.d88", d + "/images/disk2.d88");
  WriteHostFile(d + "/images/disk1.hdm", Noise(4096, 1));

  testsupport::Tmux tmux;
  ASSERT_TRUE(tmux.StartShell(testsupport::ProgramLine(
      {.cwd = d + "/A",
       .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/images/disk?.*",
       .config_home = d + "/config",
       .env = {"HOME=" + d}},
      {"-Z", "B:", "A:"})));
  ASSERT_TRUE(tmux.WaitForText(U8(u8"INDEX001.TXTの入ったディスクをドライブに入れてください。"), 30000))
      << tmux.Capture();
  tmux.SendKeys({"F1", "Enter"});
  ASSERT_TRUE(tmux.WaitForText(U8(u8"INDEX002.TXTの入ったディスク"), 30000)) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_EQ(tmux.WaitForExit(30000), 0) << tmux.Capture();
  EXPECT_EQ(testsupport::ReadHostFile(d + "/A/ONE/MEMO.TXT"), "memo\r\n");
}

}  // namespace

// A batch restore on a real terminal (a tmux pane) of a whole disk set held by one
// floppy drive: three disk images of three kinds (.hdm, .fdi, .d88) and a damaged
// fourth, given by a glob, with an archive split over all three disks. The drive puts
// in each disk the program looks for; RETURN is never needed, N ends the split archive
// and ESC the set. A second set holds every other container.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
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

// A batch restore (-Z B: A:) on a terminal from drive B: holding d/images/DISK* into
// d/A: its exit status (-1 when it had not ended) and the screen it left.
std::pair<int, std::string> RestoreFromTheGlob(const std::string& d) {
  testsupport::Tmux tmux;
  if (!tmux.StartShell(testsupport::ProgramLine({.cwd = d + "/A",
                                                 .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/images/DISK*",
                                                 .config_home = d + "/config",
                                                 .env = {"HOME=" + d}},
                                                {"-Z", "B:", "A:"})))
    return {-1, "the terminal could not be started"};
  const int status = tmux.WaitForExit(60000);
  return {status, tmux.Capture()};
}

// Every file of dirs restored below d/A to its checksum, and every image of digests in
// d/images as it was.
void ExpectRestoredAndImagesUnchanged(const std::string& d,
                                      const std::map<std::string, std::map<std::string, std::string>>& dirs,
                                      const std::map<std::string, std::string>& digests) {
  for (const auto& [dir, files] : dirs) {
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(testsupport::Sha256HexOfFile(d + "/A/" + dir + "/" + name), testsupport::Sha256Hex(bytes))
          << dir << "/" << name;
    }
  }
  for (const auto& [name, digest] : digests) {
    EXPECT_EQ(testsupport::Sha256HexOfFile(d + "/images/" + name), digest) << name << " changed";
  }
}

// The whole set in one glob drive restores with no key pressed: parts are found on the
// disks that hold them, the disk of parts alone (no INDEX002.TXT) is passed over in
// silence, and the restore ends after the last index file. A damaged disk in the set
// is named as not read and makes the run incomplete.
TEST(RestoreOnTerminal, AWholeSetOfImagesInOneDriveRestoresWithoutAKey) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* what;
    bool damaged;    // a fourth image, cut short
    bool strangers;  // files the glob matches that are no disk image at all
  };
  const Case cases[] = {
      {"the set alone", false, false},
      {"with a damaged fourth image", true, false},
      {"with files that are no images beside the images", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool damaged = c.damaged;
    testsupport::TempDir home;
    const std::string d = home.path();
    for (const char* f : {"/A", "/config", "/images"}) fs::create_directories(d + f);

    // ONE on disk 1, BIG split over disks 1 to 3, THREE on disk 3.
    const std::map<std::string, std::map<std::string, std::string>> dirs = {
        {"ONE", {{"MEMO.TXT", "Meeting on Monday.\r\n"}, {"SUB/DEEP.TXT", std::string(5000, 'z')}}},
        {"BIG", {{"NOISE.BIN", Noise(1000000, 7)}, {"README.TXT", "noise\r\n"}}},
        {"THREE", {{"THREE.DAT", Noise(20000, 3)}}},
    };
    for (const auto& [dir, files] : dirs)
      for (const auto& [name, bytes] : files) WriteHostFile(d + "/src/" + dir + "/" + name, bytes);
    WriteHostFile(d + "/set.txt",
                  "disk 1\n"
                  "dir C:\\ONE zip src/ONE\n"
                  "dir C:\\BIG zip src/BIG split=400000\n"
                  "dir C:\\THREE zip src/THREE\n");
    const auto made =
        testsupport::RunProgram({std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", d + "/set", d + "/set.txt"}, d);
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_TRUE(fs::exists(d + "/set/DISK003/B0000002.003"));
    ASSERT_TRUE(fs::exists(d + "/set/DISK003/INDEX003.TXT"));
    ASSERT_FALSE(fs::exists(d + "/set/DISK002/INDEX002.TXT"));

    const std::vector<std::pair<std::string, std::vector<uint8_t>>> images = {
        {"DISK001.hdm", testsupport::FolderImage(d + "/set/DISK001", tools::kPc98TwoHd)},
        {"DISK002.fdi",
         tools::FdiImage(testsupport::FolderImage(d + "/set/DISK002", tools::kPc98TwoHd), tools::kPc98TwoHd)},
        {"DISK003.d88",
         tools::D88Image(testsupport::FolderImage(d + "/set/DISK003", tools::kPc98TwoHd), tools::kPc98TwoHd)},
    };
    std::map<std::string, std::string> digests;
    for (const auto& [name, bytes] : images) {
      ASSERT_TRUE(testsupport::WriteBytes(d + "/images/" + name, bytes));
      digests[name] = testsupport::Sha256HexOfFile(d + "/images/" + name);
    }
    if (damaged) {
      // Disk 1 cut short inside its root directory.
      WriteHostFile(d + "/images/DISK004.hdm",
                    std::string(reinterpret_cast<const char*>(images[0].second.data()), 6000));
      digests["DISK004.hdm"] = testsupport::Sha256HexOfFile(d + "/images/DISK004.hdm");
    }
    if (c.strangers) {
      // No disks of the set, though the text sorts before the first disk.
      const std::map<std::string, std::string> strangers = {
          {"DISK001.doc", "Labels of the backup disks.\r\n"}, {"DISK000", ""}, {"DISK002.md5", std::string(777, '7')}};
      for (const auto& [name, bytes] : strangers) {
        WriteHostFile(d + "/images/" + name, bytes);
        digests[name] = testsupport::Sha256HexOfFile(d + "/images/" + name);
      }
    }

    const auto [status, screen] = RestoreFromTheGlob(d);
    ASSERT_NE(status, -1) << screen;
    EXPECT_EQ(status, damaged ? 2 : 0) << screen;
    EXPECT_NE(screen.find("miraloft: 3 restored, 0 failed, 0 skipped"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("not read  a disk (B: DISK004.hdm)") != std::string::npos, damaged) << screen;
    EXPECT_EQ(screen.find("passed"), std::string::npos) << screen;

    ExpectRestoredAndImagesUnchanged(d, dirs, digests);
    EXPECT_FALSE(fs::exists(d + "/A/B0000002.ZIP"));  // the joined file is gone
  }
}

// A damaged disk in the drive is no disk: nothing is looked for on it, but the look by
// name goes on to the other disks of its set. F1 puts the next disk of the set into the
// first floppy drive by hand. (A second floppy drive of one folder, where disks are
// changed by hand, keeps the prompts.) The damaged disk is named as not read at the end.
TEST(RestoreOnTerminal, ADamagedDiskInTheDriveIsLookedPast) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir home;
  const std::string d = home.path();
  for (const char* f : {"/A", "/config", "/images"}) fs::create_directories(d + f);
  WriteHostFile(d + "/src/ONE/MEMO.TXT", "memo\r\n");
  WriteHostFile(d + "/set.txt", "dir C:\\ONE zip src/ONE\n");
  const auto made = testsupport::RunProgram(
      {std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", "--images=d88", d + "/set", d + "/set.txt"}, d);
  ASSERT_EQ(made.status, 0) << made.output;
  fs::rename(d + "/set/DISK001.d88", d + "/images/disk2.d88");
  WriteHostFile(d + "/images/disk1.hdm", Noise(4096, 1));

  testsupport::Tmux tmux;
  ASSERT_TRUE(tmux.StartShell(testsupport::ProgramLine(
      {.cwd = d + "/A",
       .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/images/disk?.*;C=floppy:" + d + "/fd2",
       .config_home = d + "/config",
       .env = {"HOME=" + d}},
      {"-Z", "B:", "C:", "A:"})));
  // INDEX001.TXT is on the second disk: looked for past the first, without a prompt.
  ASSERT_TRUE(tmux.WaitForText(U8(u8"INDEX002.TXTの入ったディスク"), 30000)) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find(U8(u8"INDEX001.TXTの入った")), std::string::npos);
  // F1 puts the next disk of B:'s set in (round to the damaged one); RETURN looks again.
  tmux.SendKeys({"F1", "Enter"});
  ASSERT_TRUE(tmux.WaitForText(U8(u8"INDEX002.TXTの入ったディスク"), 30000)) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_EQ(tmux.WaitForExit(30000), 2) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("not read  a disk (B: disk1.hdm)"), std::string::npos) << tmux.Capture();
  EXPECT_EQ(testsupport::ReadHostFile(d + "/A/ONE/MEMO.TXT"), "memo\r\n");
}

}  // namespace

namespace {

// One glob drive over a set of every container: .nfd of revisions 0 and 1, .fdd, .dim,
// an .imd whose free space is stored as fill records, and a .d88 file of two disks, with
// archives split over the first four disks and over the two disks of the .d88 file:
// restored with no key pressed, the images left as they were.
TEST(RestoreOnTerminal, ASetOfEveryContainerInOneGlobRestores) {
  if (!testsupport::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir home;
  const std::string d = home.path();
  for (const char* f : {"/A", "/config"}) fs::create_directories(d + f);
  const std::map<std::string, std::map<std::string, std::string>> dirs = {
      {"ONE", {{"MEMO.TXT", "Meeting on Monday.\r\n"}}},
      {"BIG", {{"NOISE.BIN", Noise(1000000, 11)}}},
      {"FOUR", {{"FOUR.DAT", Noise(20000, 4)}, {"SUB/DEEP.TXT", std::string(5000, 'z')}}},
      {"FIVE", {{"FIVE.TXT", std::string(3000, 'f')}}},
      {"SIX", {{"SIX.BIN", Noise(400000, 6)}}},
      {"SEVEN", {{"SEVEN.TXT", "the second disk of the .d88 file\r\n"}}},
  };
  for (const auto& [dir, files] : dirs)
    for (const auto& [name, bytes] : files) WriteHostFile(d + "/src/" + dir + "/" + name, bytes);
  WriteHostFile(d + "/set.txt",
                "dir C:\\ONE zip src/ONE\n"
                "dir C:\\BIG zip src/BIG split=300000\n"
                "disk 5\n"
                "dir C:\\FOUR zip src/FOUR\n"
                "dir C:\\FIVE zip src/FIVE\n"
                "disk 6\n"
                "dir C:\\SIX zip src/SIX split=300000\n"
                "disk 7\n"
                "dir C:\\SEVEN zip src/SEVEN\n");
  const auto made = testsupport::RunProgram({std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset",
                                             "--images=nfd0,nfd1,fdd,dim,imd,d88multi", d + "/images", d + "/set.txt"},
                                            d);
  ASSERT_EQ(made.status, 0) << made.output;
  std::map<std::string, std::string> digests;
  for (const char* name : {"DISK001.nfd", "DISK002.nfd", "DISK003.fdd", "DISK004.dim", "DISK005.imd", "DISK006.d88"}) {
    ASSERT_TRUE(fs::exists(d + "/images/" + name)) << name;
    digests[name] = testsupport::Sha256HexOfFile(d + "/images/" + name);
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(d + "/images"), fs::directory_iterator()), 6);
  // Fill records: the mostly empty disk takes far less than its 1.25 MB of sectors.
  EXPECT_LT(fs::file_size(d + "/images/DISK005.imd"), 200000u);

  const auto [status, screen] = RestoreFromTheGlob(d);
  ASSERT_NE(status, -1) << screen;
  EXPECT_EQ(status, 0) << screen;
  EXPECT_NE(screen.find("miraloft: 6 restored, 0 failed, 0 skipped"), std::string::npos) << screen;
  ExpectRestoredAndImagesUnchanged(d, dirs, digests);
}

}  // namespace

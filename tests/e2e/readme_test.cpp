// The README's "Restoring a real disk set", command for command: its sh blocks are run as
// they stand, on a fresh home folder holding only a copied disk set; and so is its
// "Unattended runs".

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FilesBelow;
using testsupport::ProgramResult;
using testsupport::ReadHostFile;
using testsupport::RunProgram;
using testsupport::ShellQuote;
using testsupport::TempDir;
using testsupport::U8;
using testsupport::WriteHostFile;
using testsupport::WriteHostProgram;

// The ```sh blocks of the README section that begins with heading, their indentation
// taken off.
std::vector<std::string> ShellBlocks(const std::string& heading) {
  const std::string readme = ReadHostFile(fs::path(MIRALOFT_SOURCE_DIR) / "README.md");
  const size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  const size_t end = readme.find("\n## ", start + 1);
  std::istringstream section(readme.substr(start, end == std::string::npos ? std::string::npos : end - start));
  std::vector<std::string> blocks;
  std::string line;
  bool in_block = false;
  size_t indent = 0;
  while (std::getline(section, line)) {
    const size_t first = line.find_first_not_of(' ');
    const std::string text = first == std::string::npos ? "" : line.substr(first);
    if (!in_block && text == "```sh") {
      in_block = true;
      indent = first;
      blocks.emplace_back();
    } else if (in_block && text == "```") {
      in_block = false;
    } else if (in_block) {
      blocks.back() += (line.size() > indent ? line.substr(indent) : "") + "\n";
    }
  }
  return blocks;
}

// Step 1, done: the floppies of a set copied into ~/backup/DISK001 and DISK002, or kept
// as the images DISK001.hdm and DISK002.hdm (images). Their archives are ZIPs (the tests
// make no LZH), so the LHARC of the batch restore is one of the test's own, found first
// through MIRALOFT_PATH, that hands them to PKUNZIP. Runs script from the source folder
// in a terminal. With one disk per drive (next_disk not empty) it waits for the prompt
// for INDEX002.TXT, runs next_disk from another terminal, and answers ESC at the prompt
// for INDEX003.TXT; with the whole set in one drive the restore ends by itself.
void RunTheSteps(bool images, const std::string& script, const std::string& next_disk) {
  TempDir temp;
  const fs::path home = temp.path() / "home";
  const fs::path source = temp.path() / "source";  // stands for the source folder
  fs::create_directories(home);
  fs::create_directories(source);
  fs::create_directory_symlink(MIRALOFT_BUILD_DIR, source / "build");

  const fs::path src = temp.path() / "src";
  WriteHostFile(src / "memo/MEMO.TXT", "Meeting on Monday.\r\n");
  WriteHostFile(src / "memo/OLD/1993.TXT", std::string(6000, 'm'));
  WriteHostFile(src / "tools/CONFIG.SYS", "FILES=30\r\n");
  WriteHostFile(temp.path() / "set.txt",
                "disk 1\ndir C:\\DOC\\MEMO zip src/memo\ndisk 2\n" + U8(u8"dir C:\\ソフト zip src/tools\n"));
  std::vector<std::string> mkdiskset = {std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset"};
  if (images) mkdiskset.push_back("--images=hdm");
  mkdiskset.push_back((home / "backup").string());
  mkdiskset.push_back((temp.path() / "set.txt").string());
  const ProgramResult made = RunProgram(mkdiskset, temp.path());
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_EQ(fs::exists(home / "backup/DISK001.hdm"), images);
  const fs::path bin = temp.path() / "bin";
  WriteHostProgram(bin / "LHARC", "#!/bin/sh\nexec " +
                                      ShellQuote(std::string(MIRALOFT_BUILD_DIR) + "/adapters/PKUNZIP") + " \"$@\"\n");

  const std::string env = "env -u MIRALOFT -u MIRALOFT_DRIVES -u XDG_CONFIG_HOME -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 " +
                          ShellQuote("HOME=" + home.string());
  testsupport::Tmux tmux;
  ASSERT_TRUE(tmux.StartShell("cd " + ShellQuote(source.string()) + " && " + env + " " +
                              ShellQuote("MIRALOFT_PATH=" + bin.string()) + " sh -ec " + ShellQuote(script)));
  const auto wait = [&](std::u8string_view text) {
    const bool shown = tmux.WaitForText(U8(text), 30000);
    if (!shown) ADD_FAILURE() << "waited for " << U8(text) << " and saw:\n" << tmux.Capture();
    return shown;
  };
  if (!next_disk.empty()) {
    ASSERT_TRUE(wait(u8"INDEX002.TXTの入ったディスクをドライブに入れてください。"));
    const ProgramResult next = RunProgram({"sh", "-ec", next_disk}, source, {"HOME=" + home.string()});
    ASSERT_EQ(next.status, 0) << next.output;
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(wait(u8"INDEX003.TXTの入ったディスクをドライブに入れてください。"));
    tmux.SendKeys({"Escape"});
  }
  const int status = tmux.WaitForExit(30000);
  ASSERT_NE(status, -1) << tmux.Capture();
  EXPECT_EQ(status, 0) << tmux.Capture();

  EXPECT_EQ(FilesBelow(home / "restored/DOC/MEMO"), FilesBelow(src / "memo"));
  EXPECT_EQ(FilesBelow(home / U8(u8"restored/ソフト")), FilesBelow(src / "tools"));
}

TEST(Readme, RestoringARealDiskSetWorksAsWritten) {
  if (!testsupport::Tmux::Available()) GTEST_FAIL() << "tmux is needed (tools/install-deps installs it)";
  const std::vector<std::string> blocks = ShellBlocks("## Restoring a real disk set");
  // Step 2 (folders and drive map, or the whole set of images in one drive), step 3
  // (the batch restore), step 4 (the next disk).
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_NE(blocks[1].find("DISK*"), std::string::npos) << blocks[1];
  EXPECT_NE(blocks[2].find("build/miraloft"), std::string::npos) << blocks[2];
  {
    SCOPED_TRACE("one disk per drive");
    RunTheSteps(false, blocks[0] + blocks[2], blocks[3]);
  }
  {
    SCOPED_TRACE("the images in one drive");
    const std::string batch = "build/miraloft B: A:";
    const std::string readme = ReadHostFile(fs::path(MIRALOFT_SOURCE_DIR) / "README.md");
    ASSERT_NE(readme.find("`" + batch + "`"), std::string::npos);
    RunTheSteps(true, blocks[1] + batch + "\n", "");
  }
}

// The README's "Unattended runs": its cron line run as it stands, without a terminal, on
// a fresh home folder holding a set of two disks.
TEST(Readme, TheUnattendedRunWorksAsWritten) {
  const std::vector<std::string> blocks = ShellBlocks("## Unattended runs");
  ASSERT_EQ(blocks.size(), 1u);
  TempDir temp;
  const fs::path home = temp.path() / "home";
  const fs::path src = temp.path() / "src";
  // Lower case, as the extractor writes the DOS names of an LZH.
  WriteHostFile(src / "memo/memo.txt", "Meeting on Monday.\r\n");
  WriteHostFile(src / "tools/config.sys", "FILES=30\r\n");
  WriteHostFile(temp.path() / "set.txt",
                "disk 1\ndir C:\\DOC\\MEMO lzh src/memo\ndisk 2\ndir C:\\TOOLS lzh src/tools\n");
  const ProgramResult made = RunProgram(
      {std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", (home / "backup").string(), (temp.path() / "set.txt").string()},
      temp.path());
  ASSERT_EQ(made.status, 0) << made.output;
  // The program as installed: miraloft on the PATH.
  fs::create_directories(temp.path() / "bin");
  fs::create_symlink(MIRALOFT_BINARY, temp.path() / "bin/miraloft");
  const ProgramResult run = RunProgram({"env",
                                        "-u",
                                        "TERM",
                                        "-u",
                                        "MIRALOFT",
                                        "-u",
                                        "MIRALOFT_DRIVES",
                                        "-u",
                                        "MIRALOFT_PATH",
                                        "-u",
                                        "XDG_CONFIG_HOME",
                                        "-u",
                                        "XDG_STATE_HOME",
                                        "-u",
                                        "LC_ALL",
                                        "-u",
                                        "LC_CTYPE",
                                        "LANG=C.UTF-8",
                                        "HOME=" + home.string(),
                                        "PATH=" + (temp.path() / "bin").string() + ":/usr/bin:/bin",
                                        "sh",
                                        "-ec",
                                        blocks[0]},
                                       temp.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(ReadHostFile(home / "restore-summary.txt"), "miraloft: 2 restored, 0 failed, 0 skipped\nrestore log: " +
                                                            (home / ".local/state/miraloft/restore.log").string() +
                                                            "\n");
  const std::string progress = ReadHostFile(home / "restore-progress.txt");
  EXPECT_NE(progress.find("miraloft: directory 2 of 2: A:\\TOOLS\\ (B0000002.LZH, the disk of INDEX002.TXT)\n"),
            std::string::npos)
      << progress;
  EXPECT_EQ(FilesBelow(home / "restored/DOC/MEMO"), FilesBelow(src / "memo"));
  EXPECT_EQ(FilesBelow(home / "restored/TOOLS"), FilesBelow(src / "tools"));
}

}  // namespace

// The disk set maker, run as a program on small descriptions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileDigests;
using testsupport::FilesBelow;
using testsupport::ProgramResult;
using testsupport::ReadHostFile;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::U8;
using testsupport::WriteHostFile;

// Runs mkdiskset as a child process on small descriptions and inspects the disk folders it writes.
// The fixture fills a temporary folder with made-up archive files; Run writes the description to
// set.txt there and starts the tool with out_ as the output folder. One test checks a whole set:
// names, index files, parts, and archives unpacked again with unzip and nomarch. The others check
// that a faulty description leaves no output, and that an existing disk folder is neither
// overwritten nor added to.
const fs::path kTool = fs::path(MIRALOFT_BUILD_DIR) / "mkdiskset";

// Names directly inside the folder, sorted because a directory iterator gives them in no fixed
// order. Subfolders appear by name and are not entered. A missing folder makes the iterator throw.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A folder holding the description, its source folders, archive files for `copy`
// (copy takes a file's bytes as they are, so these stand in for real archives) and the
// output folder OUT.
class MkdisksetTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTool)) << "mkdiskset not built: " << kTool;
    out_ = dir_.path() / "OUT";
    archives_ = dir_.path() / "archives";
    const struct {
      const char* name;
      size_t size;
    } files[] = {{"lharc113/lh1.lzh", 11000}, {"lharc113/long.lzh", 100000},
                 {"larc333/lz5.lzs", 12000}, {"lha213/lh0.lzh", 9000}};
    // A fixed seed gives the same bytes on each run, and x carries on from file to file, so the
    // files differ in more than length. The arithmetic wraps at 32 bits: the first step gives
    // 131874305, and shifted right by 16 that is 2012, whose low byte 0xDC is the first byte
    // written.
    uint32_t x = 2024;
    for (const auto& f : files) {
      std::string bytes(f.size, '\0');
      for (char& c : bytes) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
      ASSERT_TRUE(WriteHostFile(archives_ / f.name, bytes));
    }
  }

  // Writes the description (UTF-8) and runs the tool on it.
  ProgramResult Run(const std::string& description) {
    // set.txt lies beside OUT, not in it, so it never shows up in a listing of the output. Each
    // call replaces the last description.
    EXPECT_TRUE(WriteHostFile(dir_.path() / "set.txt", description));
    return RunProgram({kTool.string(), out_.string(), (dir_.path() / "set.txt").string()},
                      dir_.path());
  }

  std::string Fixture(const char* name) const { return (archives_ / name).string(); }

  TempDir dir_;
  fs::path out_;
  fs::path archives_;  // the stand-in archive files
};

TEST_F(MkdisksetTest, WritesDisksArchivesAndIndexFiles) {
  ASSERT_TRUE(WriteHostFile(dir_.path() / "memo" / "MEMO.TXT", "memo\r\n"));
  ASSERT_TRUE(WriteHostFile(dir_.path() / "memo" / "OLD" / "A.TXT", "old\r\n"));
  ASSERT_TRUE(WriteHostFile(dir_.path() / "tools" / "T.COM", std::string("\xC3\x00\x01", 3)));
  ASSERT_TRUE(WriteHostFile(dir_.path() / "tools" / "README.DOC", "read me\r\n"));
  ASSERT_TRUE(WriteHostFile(dir_.path() / "tools" / "SUB" / "LEFT.OUT", "not in the ARC\r\n"));
  // The bounds guarantee three parts at split=40000: 80000 bytes would fill just two, and more
  // than 120000 would need a fourth. The present 100000 give 40000, 40000 and 20000.
  const uintmax_t long_size = fs::file_size(archives_ / "lharc113/long.lzh");
  ASSERT_GT(long_size, 80000u);
  ASSERT_LE(long_size, 120000u);

  // arc refuses paths over 84 characters: the set is also made in a folder whose path is longer.
  const fs::path outs[] = {dir_.path() / "OUT", dir_.path() / std::string(90, 'o') / "OUT"};
  for (const fs::path& out : outs) {
    SCOPED_TRACE(out.string());
    // Run and the checks below go through out_, so each pass has to set it first.
    out_ = out;
    // The text mixes CRLF and LF, capitals and small letters, tabs and runs of spaces, which the
    // tool must accept alike. LONG starts on disk 1 and its parts move the set to disk 3, where
    // AFTER follows. The line disk 5 then skips a number. ONE has 9000 bytes, under its split
    // size, and so makes a single part.
    const ProgramResult run =
        Run(U8(u8"# a comment\r\n"
               u8"disk 1\r\n"
               u8"dir C:\\DOC\\MEMO   zip  memo\n"
               u8"\n"
               u8"  # an indented comment\n"
               u8"dir C:\\ソフト\\表計算 copy ") +
            Fixture("lharc113/lh1.lzh") + "\n" + "DIR \\TOOLS\tARC\ttools\n" + "dir C:\\LONG copy " +
            Fixture("lharc113/long.lzh") + " split=40000\n" + "dir C:\\AFTER copy " + Fixture("larc333/lz5.lzs") +
            "\n" + "disk 5\n" + "dir \\ONE copy " + Fixture("lha213/lh0.lzh") + " split=1000000\n" + "disk 6\n");
    ASSERT_EQ(run.status, 0) << run.output;

    // Disk 2 holds only a further part and gets no index file; disk 4 is never made.
    EXPECT_EQ(Listing(out_), (std::vector<std::string>{"DISK001", "DISK002", "DISK003", "DISK005", "DISK006"}));
    // Archive numbers run on through the whole set. A split archive takes .001, .002 and so on in
    // place of its own ending, which the index still gives as LZH.
    EXPECT_EQ(Listing(out_ / "DISK001"), (std::vector<std::string>{"B0000001.ZIP", "B0000002.LZH", "B0000003.ARC",
                                                                   "B0000004.001", "INDEX001.TXT"}));
    EXPECT_EQ(Listing(out_ / "DISK002"), (std::vector<std::string>{"B0000004.002"}));
    EXPECT_EQ(Listing(out_ / "DISK003"), (std::vector<std::string>{"B0000004.003", "B0000005.LZS", "INDEX003.TXT"}));
    // An archive given a split size is named .001 even when one part holds it all.
    EXPECT_EQ(Listing(out_ / "DISK005"), (std::vector<std::string>{"B0000006.001", "INDEX005.TXT"}));
    EXPECT_EQ(Listing(out_ / "DISK006"), (std::vector<std::string>{"INDEX006.TXT"}));

    // Narrow literals are Shift-JIS, as the index must be.
    EXPECT_EQ(ReadHostFile(out_ / "DISK001/INDEX001.TXT"),
              "DISK 001\r\n"
              "0001B0000001.ZIP C:\\DOC\\MEMO\r\n"
              "0002B0000002.LZH C:\\ソフト\\表計算\r\n"
              "0003B0000003.ARC \\TOOLS\r\n"
              "0004B0000004.LZH C:\\LONG\r\n");
    // The entry number starts again at 0001 on each disk, while the archive number goes on from
    // the disks before.
    EXPECT_EQ(ReadHostFile(out_ / "DISK003/INDEX003.TXT"), "DISK 003\r\n0001B0000005.LZS C:\\AFTER\r\n");
    EXPECT_EQ(ReadHostFile(out_ / "DISK005/INDEX005.TXT"), "DISK 005\r\n0001B0000006.LZH \\ONE\r\n");
    // A disk without archives still gets its index file, with the heading line alone.
    EXPECT_EQ(ReadHostFile(out_ / "DISK006/INDEX006.TXT"), "DISK 006\r\n");

    // Copies and parts keep the bytes; the parts are 40000 bytes but the last.
    EXPECT_EQ(ReadHostFile(out_ / "DISK001/B0000002.LZH"), ReadHostFile(archives_ / "lharc113/lh1.lzh"));
    EXPECT_EQ(ReadHostFile(out_ / "DISK003/B0000005.LZS"), ReadHostFile(archives_ / "larc333/lz5.lzs"));
    EXPECT_EQ(ReadHostFile(out_ / "DISK005/B0000006.001"), ReadHostFile(archives_ / "lha213/lh0.lzh"));
    const std::string parts[] = {ReadHostFile(out_ / "DISK001/B0000004.001"),
                                 ReadHostFile(out_ / "DISK002/B0000004.002"),
                                 ReadHostFile(out_ / "DISK003/B0000004.003")};
    EXPECT_EQ(parts[0].size(), 40000u);
    EXPECT_EQ(parts[1].size(), 40000u);
    // Joining the parts in order must give back the source file, which also fixes the size of the
    // last part.
    EXPECT_EQ(parts[0] + parts[1] + parts[2], ReadHostFile(archives_ / "lharc113/long.lzh"));

    // The ZIP holds the folder with its subfolder; the ARC only the folder's files.
    const TempDir unpacked;
    ProgramResult unzip =
        RunProgram({"unzip", "-q", (out_ / "DISK001/B0000001.ZIP").string(), "-d", (unpacked.path() / "zip").string()},
                   unpacked.path());
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    // Both sides are listed with their subfolders, so OLD/A.TXT must have kept its path and its
    // contents.
    EXPECT_EQ(FilesBelow(unpacked.path() / "zip"), FilesBelow(dir_.path() / "memo"));
    // nomarch unpacks into its working folder, so it gets an empty one to itself. Its option -U
    // keeps the names in capitals, as the source files have them; otherwise the comparison would
    // fail on names alone.
    fs::create_directory(unpacked.path() / "arc");
    ProgramResult nomarch =
        RunProgram({"nomarch", "-U", (out_ / "DISK001/B0000003.ARC").string()}, unpacked.path() / "arc");
    EXPECT_EQ(nomarch.status, 0) << nomarch.output;
    FileDigests arc_files = FilesBelow(dir_.path() / "tools");
    // The file in the subfolder is taken out of the expected list, which leaves T.COM and
    // README.DOC.
    arc_files.erase("SUB/LEFT.OUT");
    EXPECT_EQ(FilesBelow(unpacked.path() / "arc"), arc_files);
  }
}

TEST_F(MkdisksetTest, ErrorsLeaveNothingBehind) {
  // An ending of four letters does not fit an 8.3 name, which makes the arc case below fail.
  ASSERT_TRUE(WriteHostFile(dir_.path() / "longname" / "LONGNAME.TEXT", "x"));
  fs::create_directory(dir_.path() / "empty");
  const std::string lh1 = Fixture("lharc113/lh1.lzh");
  struct Case {
    std::string description;
    int line;  // the line the message names
  };
  // Among the causes: Hangul has no place in the Shift-JIS index, DOC lacks a leading drive or
  // backslash, a split of 0 bytes is refused, and disk numbers must start above 0 and rise. Where
  // a good archive comes first, the error strikes after work has been done, so the cleanup is
  // tested too.
  const Case cases[] = {
      {"disk 1\nfrob C:\\X\n", 2},
      {"dir C:\\X copy missing.lzh\n", 1},
      {"dir C:\\X copy " + (dir_.path() / "set.txt").string() + "\n", 1},  // not an archive
      {"dir C:\\X zip missing\n", 1},
      // The archives before the error are not kept either.
      {"dir C:\\A copy " + lh1 + "\ndir C:\\B zip empty\n", 2},  // zip fails
      {"dir C:\\A copy " + lh1 + "\ndir C:\\B arc longname\n", 2},
      {"dir C:\\A copy " + lh1 + "\ndir C:\\B arc empty\n", 2},
      {U8(u8"dir C:\\한글 copy ") + lh1 + "\n", 1},
      {"dir DOC copy " + lh1 + "\n", 1},
      {"dir C:\\X copy " + lh1 + " split=0\n", 1},
      {"dir C:\\X rar " + lh1 + "\n", 1},
      {"dir C:\\X copy\n", 1},
      {"disk 0\n", 1},
      {"disk 2\ndisk 1\n", 2},
      // Three parts take the set from disk 3 to disk 5.
      {"disk 3\ndir C:\\L copy " + Fixture("lharc113/long.lzh") + " split=40000\ndisk 4\n", 3},
      {"# nothing\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const ProgramResult run = Run(c.description);
    EXPECT_EQ(run.status, 1) << run.output;
    if (c.line > 0) {
      EXPECT_NE(run.output.find("set.txt:" + std::to_string(c.line) + ": "), std::string::npos)
          << run.output;
    } else {
      EXPECT_NE(run.output.find("mkdiskset: "), std::string::npos) << run.output;
    }
    // The listing is evaluated just when the expectation fails, that is, when out_ exists;
    // otherwise Listing would throw on the missing folder.
    EXPECT_FALSE(fs::exists(out_)) << "left behind: " << testing::PrintToString(Listing(out_));
  }
}

TEST_F(MkdisksetTest, RefusesToWriteOverADisk) {
  ASSERT_TRUE(WriteHostFile(out_ / "DISK002" / "KEEP.TXT", "mine"));
  // The archive belongs on disk 1, which is free; the clash comes with disk 2.
  const ProgramResult run = Run("dir C:\\A copy " + Fixture("lharc113/lh1.lzh") + "\ndisk 2\n");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("DISK002"), std::string::npos) << run.output;
  // DISK001 must be missing as well: one taken disk stops the whole set, not just its own folder.
  EXPECT_EQ(Listing(out_), std::vector<std::string>{"DISK002"});
  EXPECT_EQ(Listing(out_ / "DISK002"), std::vector<std::string>{"KEEP.TXT"});
}

}  // namespace

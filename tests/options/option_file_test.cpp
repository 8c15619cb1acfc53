/*
 * Checks how the program's settings survive in a text file of switch lines, drive lines and an
 * optional restore index section after a lone "#". Data passes through the global Options record:
 * a test fills it and saves, or writes text to a sandbox drive and reads it, then compares the
 * record or the raw bytes. As Options outlives a single read, tests with several independent cases
 * call SetUp() again before the next one, and changes to Options must come after that call.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos_dir.h"
#include "index/restore_index.h"
#include "options/option_file.h"
#include "options/options.h"
#include "options_fixture.h"
#include "support/drive_sandbox.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using options_testing::OptionsTest;
using testsupport::U8;
using Strings = std::vector<std::string>;

// CustomArchiver counts only under Custom, because the saved file has an "-a" line only for that
// kind. The count is asserted before the drives are compared, so the loop never runs over lists of
// different length; a failed assertion leaves this helper, not the calling test.
void ExpectSameOptions(const OptionsRecord& a, const OptionsRecord& b) {
  EXPECT_EQ(a.Archiver, b.Archiver);
  if (a.Archiver == Custom) {
    EXPECT_STREQ(a.CustomArchiver, b.CustomArchiver);
  }
  EXPECT_STREQ(a.KestovanCommand, b.KestovanCommand);
  EXPECT_STREQ(a.RestoreDrive, b.RestoreDrive);
  ASSERT_EQ(a.SourceDriveCount, b.SourceDriveCount);
  for (int i = 0; i < a.SourceDriveCount; ++i) EXPECT_STREQ(a.SourceDrives[i], b.SourceDrives[i]) << i;
  EXPECT_STREQ(a.WorkDirectory, b.WorkDirectory);
  EXPECT_STREQ(a.RIDirectory, b.RIDirectory);
  EXPECT_EQ(a.MenuMode, b.MenuMode);
  EXPECT_STREQ(a.OptionFilePath, b.OptionFilePath);
}

class OptionFile : public OptionsTest {
 protected:
  // Reads text as Z:\MIRALOFT.OPT, the file OptionFilePath names.
  void ReadText(const std::string& text) {
    sandbox_.WriteFile('Z', "MIRALOFT.OPT", text);
    ReadOptionFile(nullptr);
  }
  std::string Saved() const { return sandbox_.ReadFile('Z', "MIRALOFT.OPT"); }

  // The directories already end in a backslash. Reading appends a lacking one, so a value such as
  // "C:\WORK" would come back different and the round trip would fail. The sources C:, B:, D:
  // differ from the default B:, C: in order and number.
  void SetSomeOptions() {
    Options.Archiver = Custom;
    std::strcpy(Options.CustomArchiver, "UNLHA e");
    std::strcpy(Options.KestovanCommand, "KESTOVAN /q");
    std::strcpy(Options.RIDirectory, "A:\\RI\\");
    std::strcpy(Options.WorkDirectory, "C:\\WORK\\");
    std::strcpy(Options.SourceDrives[0], "C:");
    std::strcpy(Options.SourceDrives[1], "B:");
    std::strcpy(Options.SourceDrives[2], "D:");
    Options.SourceDriveCount = 3;
    std::strcpy(Options.RestoreDrive, "A:\\OUT\\");
  }
};

TEST_F(OptionFile, WrittenAndReadBackGivesTheSameOptions) {
  SetSomeOptions();
  // Two zero-terminated entries lie back to back: "A:\DOC\" takes 7 bytes and its zero, so the
  // second starts at offset 8 and ends with the literal's own zero.
  char pool[] = "A:\\DOC\\\0A:\\DOC\\MEMO\\";
  RestoreIndexList.Entries[0] = pool;
  RestoreIndexList.Entries[1] = pool + 8;
  RestoreIndexList.EntryCount = 2;
  sandbox_.WriteFile('Z', "MIRALOFT.OPT", "-z\r\nOLD:\r\n");  // replaced as a whole
  ASSERT_EQ(WriteOptionFile(std::span<char* const>(RestoreIndexList.Entries, 2)), 1);
  EXPECT_EQ(Saved(),
            "-bKESTOVAN /q\r\n-rA:\\RI\\\r\n-wC:\\WORK\\\r\n-aUNLHA e\r\nC:\r\nB:\r\nD:\r\nA:\\OUT\\\r\n"
            "#\r\nA:\\DOC\\\r\nA:\\DOC\\MEMO\\\r\n");
  EXPECT_FALSE(sandbox_.Exists('Z', "MIRALOFT.$$$"));

  // The copy must be taken before SetUp() restores the defaults; a setting the file failed to
  // carry then shows up as a difference.
  const OptionsRecord written = Options;
  SetUp();
  ReadOptionFile(nullptr);
  ExpectSameOptions(Options, written);
}

// The lines are indexed by the enumerator, so their order must follow ArchiverKind from LHARC to
// Custom. The other saved lines are the same in each pass, so the read that ends a pass must also
// leave those settings unchanged.
TEST_F(OptionFile, EveryArchiverSurvivesTheRoundTrip) {
  const char* lines[] = {"-h", "-l", "-k", "-z", "-aLHA x"};
  std::strcpy(Options.CustomArchiver, "LHA x");
  for (int kind = LHARC; kind <= Custom; ++kind) {
    SCOPED_TRACE(lines[kind]);
    Options.Archiver = static_cast<ArchiverKind>(kind);
    ASSERT_EQ(WriteOptionFile(), 1);
    // No restore index section while the list is empty.
    EXPECT_EQ(Saved(), "-bKESTOVAN\r\n-rA:\\\r\n-w\\\r\n" + std::string(lines[kind]) + "\r\nB:\r\nC:\r\nA:\r\n");
    // A different kind is set before reading, so a read that changed nothing would fail. For
    // Custom, (4 + 1) % 5 wraps round to 0, which is LHARC.
    Options.Archiver = static_cast<ArchiverKind>((kind + 1) % 5);
    ReadOptionFile(nullptr);
    EXPECT_EQ(Options.Archiver, kind);
  }
}

TEST_F(OptionFile, LineKinds) {
  // Starting from 0 lets the check below notice if a line of the file turned the menu on.
  Options.MenuMode = 0;
  ReadText(
      "-z\r\n"
      "-m\r\n"               // M and O are not taken from the file
      "-oC:\\OTHER.OPT\r\n"
      "#comment\r\n"         // "#" with more text is skipped, reading goes on
      "9:\r\n"
      "\r\n"
      "ア:\r\n"              // a Shift-JIS lead byte first: no drive line
      "\x80X:\r\n"
      "/L\r\n"               // later lines win
      " -k\r\n"              // a blank first: neither a switch nor a drive line
      "/bK2\r\n"
      "B:\r\n"
      "\\RESTORE\r\n"
      "#\r\n"                // the section: nothing after it is a setting
      "-h\r\n"
      "X:\r\n");
  // "-z" gives PKUNZIP and "/L" then replaces it. Had " -k" or the "-h" after the section counted,
  // the result would be PKUNPAK or LHARC.
  EXPECT_EQ(Options.Archiver, LARC);
  EXPECT_EQ(Options.MenuMode, 0);
  EXPECT_STREQ(Options.OptionFilePath, "Z:\\MIRALOFT.OPT");
  EXPECT_STREQ(Options.KestovanCommand, "K2");
  // Before the section only "B:" and "\RESTORE" begin with a byte from 41h to 7Fh, the range of
  // drive lines. The last such line is the restore drive, those before it are sources.
  EXPECT_EQ(SourceDrives(), (Strings{"B:"}));
  EXPECT_STREQ(Options.RestoreDrive, "\\RESTORE");
}

TEST_F(OptionFile, SmallFiles) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void()> check;
  } cases[] = {
      {"last line without newline", "-rA:\\R\r\nB:\r\nA:\\LAST",
       [] {
         EXPECT_STREQ(Options.RIDirectory, "A:\\R\\");
         EXPECT_STREQ(Options.RestoreDrive, "A:\\LAST");
       }},
      {"a lone switch line without newline", "-bCMD", [] { EXPECT_STREQ(Options.KestovanCommand, "CMD"); }},
      {"section first", "#\r\n-z\r\nX:\r\n",
       [] {
         EXPECT_EQ(Options.Archiver, LHARC);
         EXPECT_STREQ(Options.RestoreDrive, "A:");
       }},
      {"# with text", "#x\r\n-z\r\n", [] { EXPECT_EQ(Options.Archiver, PKUNZIP); }},
      {"no drive lines keep the drives", "-wC:\\W\r\n",
       [] {
         EXPECT_STREQ(Options.WorkDirectory, "C:\\W\\");
         EXPECT_EQ(Options.SourceDriveCount, 2);
         EXPECT_STREQ(Options.RestoreDrive, "A:");
       }},
      {"one drive line, taken as it stands", "a:\r\n",
       [] {
         EXPECT_EQ(Options.SourceDriveCount, 0);
         EXPECT_STREQ(Options.RestoreDrive, "a:");
       }},
      {"five drive lines", "B:\r\nC:\r\nD:\r\nE:\r\nF:\r\n",
       [] {
         // Five lines are the most accepted: four sources in file order, then the restore drive.
         ASSERT_EQ(Options.SourceDriveCount, 4);
         EXPECT_STREQ(Options.SourceDrives[0], "B:");
         EXPECT_STREQ(Options.SourceDrives[3], "E:");
         EXPECT_STREQ(Options.RestoreDrive, "F:");
       }},
      {"directory ending in ソ gets a backslash", "-rA:\\ソ\r\n-wA:\\ソ\\\r\n",
       [] {
         // ソ is 83 5C, so a test of the last byte alone would find a backslash and append none.
         // The "-w" line already has a real one and gets no second.
         EXPECT_STREQ(Options.RIDirectory, "A:\\ソ\\");
         EXPECT_STREQ(Options.WorkDirectory, "A:\\ソ\\");
       }},
      {"empty B value", "-b\r\n", [] { EXPECT_STREQ(Options.KestovanCommand, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ReadText(c.text);
    c.check();
  }
}

TEST_F(OptionFile, LongLinesComeInPiecesOf255Bytes) {
  // The rest of a 302-byte line is a line of its own, here a drive line of x.
  ReadText("-b" + std::string(300, 'x') + "\r\nA:\r\n");
  // The first piece is "-b" and 253 x, of which the field keeps 127: an overlong B value is cut
  // here, not refused.
  EXPECT_EQ(std::string(Options.KestovanCommand), std::string(127, 'x'));
  // 302 - 255 leaves 47 bytes, and x (78h) can begin a drive line.
  EXPECT_EQ(SourceDrives(), (Strings{std::string(47, 'x')}));
  EXPECT_STREQ(Options.RestoreDrive, "A:");

  // A piece is not cut inside ア (83 41): its trail byte would start a drive line "A...".
  SetUp();
  // "-b" and 252 x make 254 bytes, so a cut at 255 would fall between 83 and 41 and leave "A:" as
  // a source drive.
  ReadText("-b" + std::string(252, 'x') + "ア:\r\nB:\r\n");
  EXPECT_EQ(Options.SourceDriveCount, 0);
  EXPECT_STREQ(Options.RestoreDrive, "B:");
}

// A bad value ends the program even after a good line ("-h", then "/R") and on a last line without
// a newline ("-W").
TEST_F(OptionFile, BadLinesEndTheProgram) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"-a\r\n", "アーカイバの指定が違います。"},
      {"-h\r\n/R\r\n", "ＲＩディレクトリの指定が違います。"},
      {"-W", "ワークドライブの指定が違います。"},
      {"A:\r\nB:\r\nC:\r\nD:\r\nE:\r\nF:\r\n", "ドライブの指定が多過ぎます。"},
      // Paths ending in a lone lead byte: a backslash would pair with it.
      {"-rA:\\RI\\\x8D\r\n", "ＲＩディレクトリの指定が違います。"},
      {"B:\r\nA:\\DOC\\\x8D\r\n", "ドライブの指定が違います。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FatalOutput([&] { ReadText(c.text); }), Message(c.message));
  }
}

TEST_F(OptionFile, WhereTheFileIsLookedFor) {
  // Each candidate names itself in KestovanCommand.
  enum Where { kPath = 1, kEnvFolder = 2, kCurrent = 4, kOwn = 8, kSo = 16 };
  // The values are single bits, so a case can combine its files in one number. The same number is
  // the text written: the file in the MIRALOFT folder holds "-b2", and reading "2" back tells that
  // it was chosen.
  const struct Place {
    Where where;
    char drive;
    std::string host;
  } places[] = {
      {kPath, 'C', "MINE.OPT"},
      {kEnvFolder, 'C', "CFG/MIRALOFT.OPT"},
      {kCurrent, 'A', "MIRALOFT.OPT"},
      {kOwn, 'Z', "MIRALOFT.OPT"},
      {kSo, 'C', U8(u8"ソ/MIRALOFT.OPT")},
  };
  // Only the first case has MINE.OPT, so the later ones show where the search goes next: the
  // MIRALOFT variable, the current directory, then the program's own path. "C:\CFG" without a
  // backslash is not completed with the file name, so the search moves on to the current
  // directory.
  struct Case {
    const char* name;
    int files;
    const char* env;  // UTF-8, nullptr: not set
    bool with_argv;
    const char* read;  // "" when none
    const char* path;
  } cases[] = {
      {"OptionFilePath first", kPath | kEnvFolder | kCurrent | kOwn, "C:\\CFG\\", true, "1", "C:\\MINE.OPT"},
      {"MIRALOFT naming a folder with a backslash", kEnvFolder | kCurrent | kOwn, "C:\\CFG\\", true, "2",
       "C:\\CFG\\MIRALOFT.OPT"},
      {"MIRALOFT naming the file", kEnvFolder | kCurrent | kOwn, "C:\\CFG\\MIRALOFT.OPT", true, "2",
       "C:\\CFG\\MIRALOFT.OPT"},
      {"MIRALOFT naming a folder without a backslash", kEnvFolder | kCurrent | kOwn, "C:\\CFG", true, "4",
       "MIRALOFT.OPT"},
      {"MIRALOFT with a folder ending in ソ", kSo | kCurrent, reinterpret_cast<const char*>(u8"C:\\ソ\\"), true,
       "16", "C:\\ソ\\MIRALOFT.OPT"},
      {"the program's own path", kOwn, "C:\\NONE\\", true, "8", "Z:\\MIRALOFT.OPT"},
      {"no argument vector", kOwn, nullptr, false, "", "C:\\MINE.OPT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::strcpy(Options.OptionFilePath, "C:\\MINE.OPT");
    // Files of an earlier case would be found by this one, so each place is cleared before the
    // files of this case are written.
    for (const Place& p : places) {
      const std::string host = sandbox_.Folder(p.drive) + "/" + p.host;
      std::error_code ec;
      fs::remove(host, ec);
      if (c.files & p.where) sandbox_.WriteFile(p.drive, p.host, "-b" + std::to_string(p.where) + "\r\n");
    }
    if (c.env) ::setenv("MIRALOFT", c.env, 1);
    char program[] = "Z:\\MIRALOFT.EXE";
    char* argv[] = {program, nullptr};
    ReadOptionFile(c.with_argv ? argv : nullptr);
    // When nothing is read the default command stays, even though the last case has a file beside
    // the program: without an argument vector that place is not known.
    EXPECT_STREQ(Options.KestovanCommand, c.read[0] ? c.read : "KESTOVAN");
    // The path is changed to the file actually read, and stays as it was when there is none.
    EXPECT_STREQ(Options.OptionFilePath, c.path);
  }
}

TEST(OptionPathOfProgram, ReplacesTheLastThreeCharacters) {
  char out[kPathMax + 1];
  ASSERT_TRUE(OptionPathOfProgram("Z:\\MIRALOFT.EXE", out));
  EXPECT_STREQ(out, "Z:\\MIRALOFT.OPT");
  ASSERT_TRUE(OptionPathOfProgram("EXE", out));
  EXPECT_STREQ(out, "OPT");
  EXPECT_FALSE(OptionPathOfProgram("EX", out));
  // The last three bytes are 5C 58 59, and the first of them is the second half of ソ.
  EXPECT_FALSE(OptionPathOfProgram("A:\\ソXY", out));  // would keep half of ソ
  EXPECT_FALSE(OptionPathOfProgram(std::string(130, 'A').c_str(), out));
}

}  // namespace

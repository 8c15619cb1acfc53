#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/directories.h"
#include "common/program_state.h"
#include "dos/dos_dir.h"
#include "index/restore_index.h"
#include "options/options.h"
#include "support/drive_sandbox.h"
#include "support/program_state.h"
#include "support/utf8.h"

using testsupport::DriveSandbox;
using testsupport::U8;

namespace {

// A restore index list over drives A: (the RI directory A:\RI\ and the start directory
// A:\HOME) and D: (the work directory), restoring to A:\.
class RestoreIndexFileTest : public testsupport::ProgramStateTest {
 protected:
  void SetUp() override {
    ProgramStateTest::SetUp();
    std::filesystem::create_directories(sb_.Folder('A') + "/RI");
    std::filesystem::create_directories(sb_.Folder('A') + "/HOME");
    RestoreIndexList.Pool = pool_;
    std::strcpy(StartDirectory, "\\HOME");
    std::strcpy(Options.RIDirectory, "A:\\RI\\");
    std::strcpy(Options.RestoreDrive, "A:\\");
    std::strcpy(Options.WorkDirectory, "D:\\");
  }

  void SetList(const std::vector<std::string>& entries) {
    RestoreIndexList.EntryCount = 0;
    char* p = pool_;
    for (const std::string& e : entries) {
      std::memcpy(p, e.c_str(), e.size() + 1);
      RestoreIndexList.Entries[RestoreIndexList.EntryCount++] = p;
      p += e.size() + 1;
    }
  }

  std::vector<std::string> List() const {
    return {RestoreIndexList.Entries, RestoreIndexList.Entries + RestoreIndexList.EntryCount};
  }

  void WriteRI(const std::string& name, const std::string& bytes) const { sb_.WriteFile('A', "RI/" + name, bytes); }
  std::string ReadRI(const std::string& name) const { return sb_.ReadFile('A', "RI/" + name); }

  DriveSandbox sb_{"A=fixed B=floppy D=fixed"};
  char pool_[kRestorePoolSize];
};

using Entries = std::vector<std::string>;

TEST_F(RestoreIndexFileTest, PathsAreMappedOntoTheRestoreDriveAndSavedInThatForm) {
  WriteRI("DOCS.RI", ":\\DOC\r\n:C:\\DOC\\MEMO\r\n");
  ASSERT_EQ(ReadRestoreIndexFile("DOCS.RI"), 1);
  EXPECT_EQ(List(), (Entries{"A:\\DOC\\", "A:\\DOC\\MEMO\\"}));

  ASSERT_EQ(WriteRestoreIndexFile("AGAIN.RI"), 1);
  EXPECT_EQ(ReadRI("AGAIN.RI"), ":A:\\DOC\\\r\n:A:\\DOC\\MEMO\\\r\n");
  SetList({"A:\\OTHER\\"});
  ASSERT_EQ(ReadRestoreIndexFile("AGAIN.RI"), 1);
  EXPECT_EQ(List(), (Entries{"A:\\DOC\\", "A:\\DOC\\MEMO\\"}));
}

// A path ending in a lone lead byte (8D, the first byte of 構) is no entry: completed
// with a backslash it would name 構, and grow by a byte at every save and reload, until
// an entry of 129 bytes is lost. What is read saves and reloads as it was.
TEST_F(RestoreIndexFileTest, APathEndingInALoneLeadByteIsNoEntryAndTheRestReloadsAsItWas) {
  const std::string longest = "A:\\" + std::string(125, 'L') + "\\";  // 129 bytes
  WriteRI("LEAD.RI", ":A:\\DOC\\\x8D\r\n:\\X\\\x8D\r\n:A:\\" + std::string(124, 'D') + "\x8D\r\n" +
                         ":A:\\DOC\\\x8D\\\r\n:\\GOOD\r\n:" + longest + "\r\n");
  ASSERT_EQ(ReadRestoreIndexFile("LEAD.RI"), 1);
  const Entries read = {"A:\\DOC\\\x8D\\\\", "A:\\GOOD\\", longest};  // 構 and its backslash
  EXPECT_EQ(List(), read);
  ASSERT_EQ(WriteRestoreIndexFile("LEAD.RI"), 1);
  ASSERT_EQ(ReadRestoreIndexFile("LEAD.RI"), 1);
  EXPECT_EQ(List(), read);
}

TEST_F(RestoreIndexFileTest, OnlyColonLinesWithAPathAreEntriesAndALastLineKeepsItsEnd) {
  // ソ and 表 end in the byte 5C, which is no backslash there.
  WriteRI("MIXED.RI", "\r\nDOC\r\n:\r\n  :\\X\r\n:\\DATA\\ソ\r\n#\r\n:A:\\表\r\n:\\DATA");
  ASSERT_EQ(ReadRestoreIndexFile("MIXED.RI"), 1);
  EXPECT_EQ(List(), (Entries{"A:\\DATA\\ソ\\", "A:\\表\\", "A:\\DATA\\"}));

  SetList({"A:\\OTHER\\"});
  WriteRI("NONE.RI", "DOC\r\n\r\n:\r\n");
  ASSERT_EQ(ReadRestoreIndexFile("NONE.RI"), 1);
  EXPECT_EQ(RestoreIndexList.EntryCount, 0);
}

TEST_F(RestoreIndexFileTest, AnEmptyListIsSavedAsAnEmptyFileAndLoadsEmpty) {
  SetList({});
  ASSERT_EQ(WriteRestoreIndexFile("EMPTY.RI"), 1);
  EXPECT_TRUE(sb_.Exists('A', "RI/EMPTY.RI"));
  EXPECT_EQ(ReadRI("EMPTY.RI"), "");
  SetList({"A:\\OTHER\\"});
  ASSERT_EQ(ReadRestoreIndexFile("EMPTY.RI"), 1);
  EXPECT_EQ(RestoreIndexList.EntryCount, 0);
}

TEST_F(RestoreIndexFileTest, AFileThatDoesNotOpenLeavesTheList) {
  SetList({"A:\\DOC\\"});
  EXPECT_EQ(ReadRestoreIndexFile("MISSING.RI"), 0);
  EXPECT_EQ(List(), (Entries{"A:\\DOC\\"}));
}

// Under a restore drive with a directory part a saved entry already holds it and is
// taken as it stands; a path in recorded form is mapped as always.
TEST_F(RestoreIndexFileTest, AListSavedUnderADirectoryReloadsToTheSameEntries) {
  std::strcpy(Options.RestoreDrive, "D:\\OLD\\");
  WriteRI("OLD.RI", ":C:\\DOC\r\n:\\OLD\\DOC\r\n:D:\\OLD\r\n:D:\\OLDER\\X\r\n");
  ASSERT_EQ(ReadRestoreIndexFile("OLD.RI"), 1);
  const Entries expected{"D:\\OLD\\DOC\\", "D:\\OLD\\OLD\\DOC\\", "D:\\OLD\\", "D:\\OLD\\OLDER\\X\\"};
  ASSERT_EQ(List(), expected);

  ASSERT_EQ(WriteRestoreIndexFile("OLD2.RI"), 1);
  SetList({});
  ASSERT_EQ(ReadRestoreIndexFile("OLD2.RI"), 1);
  EXPECT_EQ(List(), expected);
}

TEST_F(RestoreIndexFileTest, ARelativeRIDirectoryIsTakenFromTheStartDirectoryAndTheWorkDirectoryComesBack) {
  std::filesystem::create_directories(sb_.Folder('A') + "/HOME/RI");
  std::strcpy(Options.RIDirectory, "RI\\");
  SetList({"A:\\DOC\\"});
  dos::setdisk(1);
  ASSERT_EQ(WriteRestoreIndexFile("REL.RI"), 1);
  EXPECT_EQ(sb_.ReadFile('A', "HOME/RI/REL.RI"), ":A:\\DOC\\\r\n");
  EXPECT_EQ(dos::getdisk(), 3);
  char cwd[80];
  ASSERT_EQ(dos::getcurdir(4, cwd), 0);
  EXPECT_STREQ(cwd, "");
}

// A failed save is reported and leaves the old file as it was, with nothing beside it.
TEST_F(RestoreIndexFileTest, EveryFailedSaveIsReportedAndKeepsTheOldFile) {
  WriteRI("KEEP.RI", ":A:\\OLD\\\r\n");
  SetList({"A:\\NEW\\"});

  EXPECT_EQ(WriteRestoreIndexFile(""), 0);                             // the path would name the RI directory itself
  EXPECT_EQ(WriteRestoreIndexFile(std::string(124, 'X').c_str()), 0);  // longer than 129

  std::filesystem::create_directories(sb_.Folder('A') + "/RI/ADIR");
  EXPECT_EQ(WriteRestoreIndexFile("ADIR"), 0);  // written, but it cannot take the place

  EXPECT_EQ(ReadRI("KEEP.RI"), ":A:\\OLD\\\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sb_.Folder('A') + "/RI"), {}), 2);
  EXPECT_EQ(dos::getdisk(), 3);
}

TEST_F(RestoreIndexFileTest, AWriteErrorIsReportedAndKeepsTheOldFile) {
  WriteRI("KEEP.RI", ":A:\\OLD\\\r\n");
  std::vector<std::string> entries(40, "A:\\A_RATHER_LONG_DIRECTORY_NAME\\");
  SetList(entries);

  // A file size limit makes writes beyond 64 bytes fail, root or not.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int16_t result = WriteRestoreIndexFile("KEEP.RI");
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadRI("KEEP.RI"), ":A:\\OLD\\\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sb_.Folder('A') + "/RI"), {}), 1);
}

TEST_F(RestoreIndexFileTest, LeftoversOfEarlierSavesDoNotBlockASaveAndStayAsTheyAre) {
  WriteRI("KEEP.RI", ":A:\\OLD\\\r\n");
  // Leftovers of killed saves under every name older versions used.
  for (const char* ext : {"$$$", "$$0", "$$1", "$$2", "$$3", "$$4", "$$5", "$$6", "$$7", "$$8", "$$9"})
    WriteRI(std::string("KEEP.") + ext, "mine");
  SetList({"A:\\NEW\\"});
  EXPECT_EQ(WriteRestoreIndexFile("KEEP.RI"), 1);
  EXPECT_EQ(ReadRI("KEEP.RI"), ":A:\\NEW\\\r\n");
  EXPECT_EQ(ReadRI("KEEP.$$$"), "mine");
  EXPECT_EQ(ReadRI("KEEP.$$9"), "mine");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sb_.Folder('A') + "/RI"), {}), 12);
}

TEST_F(RestoreIndexFileTest, ASaveReplacesTheOldFile) {
  WriteRI("KEEP.RI", ":A:\\OLD\\\r\n:A:\\OLDER\\\r\n");
  SetList({"A:\\NEW\\"});
  ASSERT_EQ(WriteRestoreIndexFile("KEEP.RI"), 1);
  EXPECT_EQ(ReadRI("KEEP.RI"), ":A:\\NEW\\\r\n");
  EXPECT_FALSE(sb_.Exists('A', "RI/MIRALOFT.$$$"));
}

// The table keeps the first 100 entries; the pool, the entries that fit whole.
TEST_F(RestoreIndexFileTest, ALongFileKeepsTheFirstEntriesThatFit) {
  std::string many;
  for (int i = 0; i < 120; ++i) many += ":\\D" + std::to_string(i) + "\r\n";
  WriteRI("MANY.RI", many);
  ASSERT_EQ(ReadRestoreIndexFile("MANY.RI"), 1);
  ASSERT_EQ(RestoreIndexList.EntryCount, kRestoreEntryMax);
  EXPECT_STREQ(RestoreIndexList.Entries[99], "A:\\D99\\");

  // 90 entries of 120 bytes (with the zero) would take 10800 bytes: 83 fit.
  const std::string long_dir = "\\" + std::string(115, 'L');
  std::string big;
  for (int i = 0; i < 90; ++i) big += ":" + long_dir + "\r\n";
  WriteRI("BIG.RI", big);
  ASSERT_EQ(ReadRestoreIndexFile("BIG.RI"), 1);
  EXPECT_EQ(RestoreIndexList.EntryCount, kRestorePoolSize / 120);
  EXPECT_EQ(std::string(RestoreIndexList.Entries[0]), "A:" + long_dir + "\\");

  // An entry holds 129 bytes: a path that would map to more gives none.
  WriteRI("LONG.RI", ":\\" + std::string(127, 'X') + "\r\n:A:\\" + std::string(126, 'X') + "\r\n:\\" +
                         std::string(125, 'X') + "\r\n");
  ASSERT_EQ(ReadRestoreIndexFile("LONG.RI"), 1);
  ASSERT_EQ(RestoreIndexList.EntryCount, 1);
  EXPECT_EQ(std::string(RestoreIndexList.Entries[0]), "A:\\" + std::string(125, 'X') + "\\");
}

// A list typed on a UTF-8 host loads as the same entries as its Shift-JIS form; lines
// code page 932 cannot hold give none, and the list is saved in Shift-JIS again.
TEST_F(RestoreIndexFileTest, AUtf8FileIsReadAsUtf8AndSavedAsShiftJis) {
  const Entries japanese = {"A:\\ソフト\\表計算\\", "A:\\DOC\\", "A:\\ﾃﾞｰﾀ\\"};
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"LF.RI", U8(u8":C:\\ソフト\\表計算\n:\\DOC\n:\\ﾃﾞｰﾀ\n")},
      {"BOM.RI", U8(u8"\uFEFF:\\ソフト\\表計算\r\n:\\DOC\r\n:\\ﾃﾞｰﾀ")},
      {"NOTCP932.RI", U8(u8":\\ソフト\\表計算\n:\\한글\n:\\DOC\n:\\😀\n:\\ﾃﾞｰﾀ\n")},
      // A line too long for a piece is cut into pieces, none of which is an entry.
      {"LONGLINE.RI", U8(u8":\\ソフト\\表計算\n:\\") + std::string(300, 'X') + U8(u8"\n:\\DOC\n:\\ﾃﾞｰﾀ\n")},
      // The same list in Shift-JIS (narrow literals are code page 932).
      {"SJIS.RI", ":\\ソフト\\表計算\r\n:\\DOC\r\n:\\ﾃﾞｰﾀ\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRI(c.name, c.bytes);
    SetList({"A:\\OTHER\\"});
    ASSERT_EQ(ReadRestoreIndexFile(c.name), 1);
    EXPECT_EQ(List(), japanese);
  }
  ASSERT_EQ(WriteRestoreIndexFile("SAVED.RI"), 1);
  EXPECT_EQ(ReadRI("SAVED.RI"), ":A:\\ソフト\\表計算\\\r\n:A:\\DOC\\\r\n:A:\\ﾃﾞｰﾀ\\\r\n");
}

// Bytes that are not well-formed UTF-8 keep the file Shift-JIS, even where most of it
// would pass as UTF-8.
TEST_F(RestoreIndexFileTest, AFileThatIsNotWellFormedUtf8IsShiftJis) {
  // E8 A1 A8 is 表 in UTF-8; the 0x83 of the Shift-JIS ソ after it is a stray byte there.
  WriteRI("HALF.RI",
          ":\\\xE8\xA1\xA8\r\n:\\"
          "ソ"
          "\r\n");
  ASSERT_EQ(ReadRestoreIndexFile("HALF.RI"), 1);
  EXPECT_EQ(List(), (Entries{"A:\\\xE8\xA1\xA8\\",
                             "A:\\"
                             "ソ"
                             "\\"}));
}

// Half-width kana in pairs (ﾍｻ is CD BB) can be well-formed UTF-8 of two bytes, but only
// wide characters make a file UTF-8: a saved list of them loads back as it was.
TEST_F(RestoreIndexFileTest, HalfWidthKanaThatPassAsUtf8StayShiftJis) {
  WriteRI("KANA.RI",
          ":\\\xCD\xBB"
          "ATA\\MEMO\r\n");
  ASSERT_EQ(ReadRestoreIndexFile("KANA.RI"), 1);
  const Entries read = List();
  EXPECT_EQ(read, (Entries{"A:\\\xCD\xBB"
                           "ATA\\MEMO\\"}));
  ASSERT_EQ(WriteRestoreIndexFile("SAVED.RI"), 1);
  ASSERT_EQ(ReadRestoreIndexFile("SAVED.RI"), 1);
  EXPECT_EQ(List(), read);
}

// Lines without a colon, more than a mebibyte of them, with the line end given.
std::string Filler(const std::string& eol) {
  std::string filler;
  while (filler.size() < 1200 * 1024) filler += "no colon on this line" + eol;
  return filler;
}

// A file is read to its end, and the whole of it decides its encoding: a wide UTF-8
// character or a byte that is no UTF-8 counts after a mebibyte as before it.
TEST_F(RestoreIndexFileTest, AFileIsReadToItsEndAndDecidedAsAWhole) {
  const std::string crlf = Filler("\r\n"), lf = Filler("\n");
  // 4095 bytes put 表 across the reads of a line; after it, its code page 932 form
  // takes 4097 bytes and 255 more end a piece, so the next piece starts with ':'.
  const std::string cut = std::string(4095, 'x') + U8(u8"表") + std::string(255, 'y') + ":\\PIECE\n";
  struct Case {
    const char* name;
    std::string bytes;
    Entries expected;
  };
  const Case cases[] = {
      {"SJIS.RI", ":\\FIRST\r\n" + crlf + ":\\SECOND\r\n:\\表\r\n", {"A:\\FIRST\\", "A:\\SECOND\\", "A:\\表\\"}},
      {"UTF8.RI", U8(u8":\\FIRST\n:\\表\n") + lf + ":\\SECOND\n", {"A:\\FIRST\\", "A:\\表\\", "A:\\SECOND\\"}},
      // The only wide character lies past the mebibyte.
      {"LATEWIDE.RI", ":\\FIRST\n" + lf + U8(u8":\\SECOND\\表\n"), {"A:\\FIRST\\", "A:\\SECOND\\表\\"}},
      // UTF-8 up to a Shift-JIS ソ past the mebibyte: Shift-JIS throughout.
      {"LATESJIS.RI", U8(u8":\\表\r\n") + crlf + ":\\ソ\r\n", {"A:\\\xE8\xA1\xA8\\", "A:\\ソ\\"}},
      // A character cut by a read, and a line that fails (한) after a piece that held an
      // entry up to a zero byte: it gives none.
      {"CUT.RI",
       U8(u8":\\FIRST\n") + cut + ":\\GONE" + std::string(1, '\0') + std::string(300, 'z') + U8(u8"한\n") + lf +
           ":\\SECOND\n",
       {"A:\\FIRST\\", "A:\\PIECE\\", "A:\\SECOND\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRI(c.name, c.bytes);
    SetList({"A:\\OTHER\\"});
    ASSERT_EQ(ReadRestoreIndexFile(c.name), 1);
    EXPECT_EQ(List(), c.expected);
  }
}

// Past a mebibyte of other lines the table still keeps its first 100 entries.
TEST_F(RestoreIndexFileTest, ALongFileFillsTheTableAfterAMebibyteAsBefore) {
  for (const std::string eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(eol.size());
    std::string many = Filler(eol);
    if (eol == "\n") many += U8(u8"表") + eol;  // UTF-8
    for (int i = 0; i < 120; ++i) many += ":\\D" + std::to_string(i) + eol;
    WriteRI("MANY.RI", many);
    ASSERT_EQ(ReadRestoreIndexFile("MANY.RI"), 1);
    ASSERT_EQ(RestoreIndexList.EntryCount, kRestoreEntryMax);
    EXPECT_STREQ(RestoreIndexList.Entries[0], "A:\\D0\\");
    EXPECT_STREQ(RestoreIndexList.Entries[99], "A:\\D99\\");
  }
}

}  // namespace

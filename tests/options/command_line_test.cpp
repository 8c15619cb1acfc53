#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/command_line.h"
#include "options/options.h"
#include "options_fixture.h"

namespace {

using options_testing::OptionsTest;
using Strings = std::vector<std::string>;

class CommandLine : public OptionsTest {
 protected:
  void Parse(const Strings& args) {
    Arguments a(args);
    ParseCommandLine(a.count(), a.vector());
  }
};

TEST_F(CommandLine, SwitchesSetTheirOptionAndTheLaterOneWins) {
  struct Case {
    Strings args;
    ArchiverKind archiver;
  } cases[] = {
      {{"-z"}, PKUNZIP},        {{"/Z"}, PKUNZIP},       {{"-Hfoo"}, LHARC},  {{"/k"}, PKUNPAK},
      {{"-L"}, LARC},           {{"-H", "-Z"}, PKUNZIP}, {{"-Z", "-h"}, LHARC},
      {{"-aLHA"}, Custom},      {{"-Aunlha e", "/l"}, LARC},
      {{"-q", "/", "-", "-1"}, LHARC},  // unknown letters and bare switch characters are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    SetUp();
    Parse(c.args);
    EXPECT_EQ(Options.Archiver, c.archiver);
    EXPECT_EQ(Options.MenuMode, 1);
  }
  SetUp();
  Parse({"-aUNLHA e", "-BKESTO /q", "-b", "-bFINAL"});
  EXPECT_STREQ(Options.CustomArchiver, "UNLHA e");
  EXPECT_STREQ(Options.KestovanCommand, "FINAL");
}

TEST_F(CommandLine, TextValuesAndDirectories) {
  struct Case {
    Strings args;
    const char* field_name;
    const char* field;
    const char* expected;
  } cases[] = {
      {{"-B"}, "KestovanCommand", Options.KestovanCommand, ""},
      {{"/bKESTO -x"}, "KestovanCommand", Options.KestovanCommand, "KESTO -x"},
      {{"-rC:\\RI"}, "RIDirectory", Options.RIDirectory, "C:\\RI\\"},
      {{"-RC:\\RI\\"}, "RIDirectory", Options.RIDirectory, "C:\\RI\\"},
      {{"-wD:"}, "WorkDirectory", Options.WorkDirectory, "D:\\"},
      {{"/W\\"}, "WorkDirectory", Options.WorkDirectory, "\\"},
      // ソ ends in the byte 5C, which is not a backslash.
      {{"-wA:\\ソ"}, "WorkDirectory", Options.WorkDirectory, "A:\\ソ\\"},
      {{"-rA:\\表\\"}, "RIDirectory", Options.RIDirectory, "A:\\表\\"},
      {{"-OC:\\CFG\\"}, "OptionFilePath", Options.OptionFilePath, "C:\\CFG\\MIRALOFT.OPT"},
      {{"-oC:\\CFG\\MY.OPT"}, "OptionFilePath", Options.OptionFilePath, "C:\\CFG\\MY.OPT"},
      {{"-OA:\\ソ"}, "OptionFilePath", Options.OptionFilePath, "A:\\ソ"},
      {{"-OA:\\ソ\\"}, "OptionFilePath", Options.OptionFilePath, "A:\\ソ\\MIRALOFT.OPT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    SetUp();
    Parse(c.args);
    EXPECT_STREQ(c.field, c.expected) << c.field_name;
  }
}

TEST_F(CommandLine, ValuesThatJustFitAreKept) {
  Parse({"-a" + std::string(18, 'X') + "漢", "-w" + std::string(125, 'W') + "ア", "-O" + std::string(115, 'O') + "\\"});
  EXPECT_EQ(std::string(Options.CustomArchiver), std::string(18, 'X') + "漢");
  EXPECT_EQ(std::string(Options.WorkDirectory), std::string(125, 'W') + "ア\\");  // 128 with its backslash
  EXPECT_EQ(std::string(Options.OptionFilePath), std::string(115, 'O') + "\\MIRALOFT.OPT");
}

TEST_F(CommandLine, WorkDirectoryAndThreeDrives) {
  Parse({"-WC:\\TMP", "B:", "C:", "A:"});
  EXPECT_STREQ(Options.WorkDirectory, "C:\\TMP\\");
  EXPECT_EQ(SourceDrives(), (Strings{"C:", "B:"}));
  EXPECT_STREQ(Options.RestoreDrive, "A:");
  EXPECT_EQ(Options.MenuMode, 0);
}

TEST_F(CommandLine, DriveArgumentCounts) {
  struct Case {
    Strings args;
    Strings sources;
    const char* restore;
    int menu_mode;
  } cases[] = {
      {{"A:\\OUT"}, {}, "A:\\OUT", 0},
      {{"-M", "b:", "a:"}, {"b:"}, "a:", 0},  // M does not keep the menu
      {{"B:", "C:", "D:", "E:", "A:"}, {"E:", "D:", "C:", "B:"}, "A:", 0},
      {{"-M", "-H"}, {"B:", "C:"}, "A:", 1},  // no drive arguments: the defaults stay
      // An empty argument is no drive, wherever it stands.
      {{"", "-Bx"}, {"B:", "C:"}, "A:", 1},
      {{"c:", "", "b:", ""}, {"c:"}, "b:", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    SetUp();
    Options.MenuMode = 0;
    Parse(c.args);
    EXPECT_EQ(SourceDrives(), c.sources);
    EXPECT_STREQ(Options.RestoreDrive, c.restore);
    EXPECT_EQ(Options.MenuMode, c.menu_mode);
  }
}

TEST_F(CommandLine, NoArgumentsLeaveTheDefaults) {
  Options.MenuMode = 0;  // step 3 is not reached without arguments
  Arguments a({});
  ParseCommandLine(a.count(), a.vector());
  EXPECT_EQ(Options.MenuMode, 0);
  EXPECT_EQ(SourceDrives(), (Strings{"B:", "C:"}));
  EXPECT_STREQ(Options.RestoreDrive, "A:");
}

TEST_F(CommandLine, TheOptionFileWinsOverTheCommandLine) {
  sandbox_.WriteFile('Z', "MIRALOFT.OPT", "-h\r\n-wB:\\FILE\r\nD:\r\nE:\r\nF:\\OUT\r\n");
  Parse({"-Z", "-WC:\\TMP", "-bCMD", "B:", "C:", "A:"});
  EXPECT_EQ(Options.Archiver, LHARC);
  EXPECT_STREQ(Options.WorkDirectory, "B:\\FILE\\");
  EXPECT_STREQ(Options.KestovanCommand, "CMD");  // the file does not set it
  EXPECT_EQ(SourceDrives(), (Strings{"D:", "E:"}));
  EXPECT_STREQ(Options.RestoreDrive, "F:\\OUT");
  EXPECT_EQ(Options.MenuMode, 0);
}

TEST_F(CommandLine, SwitchOChoosesTheOptionFileRead) {
  sandbox_.WriteFile('C', "CFG/MIRALOFT.OPT", "-k\r\n");
  sandbox_.WriteFile('Z', "MIRALOFT.OPT", "-z\r\n");
  Parse({"-OC:\\CFG\\"});
  EXPECT_EQ(Options.Archiver, PKUNPAK);
  EXPECT_STREQ(Options.OptionFilePath, "C:\\CFG\\MIRALOFT.OPT");
}

TEST_F(CommandLine, BadValuesEndTheProgram) {
  struct Case {
    Strings args;
    const char* message;
  } cases[] = {
      {{"-a"}, "アーカイバの指定が違います。"},
      {{"-H", "/A"}, "アーカイバの指定が違います。"},
      {{"-o"}, "オプションファイルの指定が違います。"},
      {{"/R"}, "ＲＩディレクトリの指定が違います。"},
      {{"-w", "B:", "A:"}, "ワークドライブの指定が違います。"},
      {{"A:", "B:", "C:", "D:", "E:", "F:"}, "ドライブの指定が多過ぎます。"},
      // Too long for their field: cut short they would name another command, file or
      // directory, so they are refused like empty ones. 漢 would be cut in half.
      {{"-a" + std::string(19, 'X') + "漢"}, "アーカイバの指定が違います。"},
      {{"-O" + std::string(117, 'O') + "\\"}, "オプションファイルの指定が違います。"},
      {{"-R" + std::string(128, 'R')}, "ＲＩディレクトリの指定が違います。"},
      {{"-w" + std::string(126, 'W') + "ア"}, "ワークドライブの指定が違います。"},
      // What the option file cannot give back: a Ctrl-Z ends its text, CR and LF its
      // lines. Saved, the first would end every later start.
      {{"-RA:\\RI\x1A"}, "ＲＩディレクトリの指定が違います。"},
      {{"-WC:\\T\n-h"}, "ワークドライブの指定が違います。"},
      {{"-aLHA\re"}, "アーカイバの指定が違います。"},
      {{"-bKESTOVAN\x1A"}, "ＫＥＳＴＯＶＡＮの指定が違います。"},
      // A path ending in a lone lead byte, which an appended backslash would complete.
      {{"-RA:\\DOC\\\x8D"}, "ＲＩディレクトリの指定が違います。"},
      {{"-w\x8D"}, "ワークドライブの指定が違います。"},
      {{"-OA:\\\x8D"}, "オプションファイルの指定が違います。"},
      // Drives the option file would not read back as drive lines (first byte 41h to
      // 7Fh), or not whole.
      {{"1:"}, "ドライブの指定が違います。"},
      {{"B:", ".\\OUT"}, "ドライブの指定が違います。"},
      {{"\x88\x9F:", "A:"}, "ドライブの指定が違います。"},
      {{"A:", "-H"}, "ドライブの指定が違います。"},  // the last arguments, whatever they are
      {{"A:\\DOC\\\x8D"}, "ドライブの指定が違います。"},
      {{"B:\x1A", "A:"}, "ドライブの指定が違います。"},
      {{"A:\\" + std::string(127, 'D')}, "ドライブの指定が違います。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(FatalOutput([&] { Parse(c.args); }), Message(c.message));
  }
}

}  // namespace

#include "inspect/set_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "inspect/survey_report.h"
#include "options/options.h"
#include "support/drive_sandbox.h"
#include "support/file_tree.h"
#include "support/index_line.h"
#include "support/program_state.h"

namespace {

using testsupport::IndexLine;

// A set of three folder disks in B: by a glob: disk 1 lists D1 (whole) and D2 (split
// over all three disks), disk 2 holds a part alone, disk 3 lists D3.
class SetSurveyTest : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetProgramState();
    std::strcpy(Options.RestoreDrive, "A:\\");
    std::strcpy(Options.SourceDrives[0], "B:");
    Options.SourceDriveCount = 1;
    Put("DISK1", "INDEX001.TXT",
        "DISK 001\r\n" + IndexLine("B0000001.LZH", "C:\\D1") + IndexLine("B0000002.LZH", "C:\\DOC\\D2"));
    Put("DISK1", "B0000001.LZH", "whole");
    Put("DISK1", "B0000002.001", "first");
    Put("DISK2", "B0000002.002", "second");
    Put("DISK3", "B0000002.003", "3");
    Put("DISK3", "INDEX003.TXT", "DISK 003\r\n" + IndexLine("B0000003.LZH", "C:\\D3"));
    Put("DISK3", "B0000003.LZH", "three");
  }
  void Put(const std::string& disk, const std::string& name, const std::string& bytes) const {
    testsupport::WriteHostFile(sb.root() + "/set/" + disk + "/" + name, bytes);
  }
  SetSurvey Survey() {
    sb.Remap('B', sb.root() + "/set/DISK*");
    SetSurvey survey;
    SurveyDiskSet(survey);
    return survey;
  }

  testsupport::DriveSandbox sb{"A=fixed B=floppy"};
};

TEST_F(SetSurveyTest, NamesEveryDiskDirectoryAndPartInDiskOrder) {
  const SetSurvey survey = Survey();
  ASSERT_EQ(survey.Disks.size(), 3u);
  EXPECT_EQ(survey.Disks[0].Number, 1);
  EXPECT_EQ(survey.Disks[1].Number, 0);  // the disk of parts alone keeps its place
  EXPECT_EQ(survey.Disks[2].Number, 3);
  EXPECT_EQ(DiskLabel(survey, 1), "DISK2");
  ASSERT_EQ(survey.Disks[0].Directories.size(), 2u);
  const SurveyDirectory& split = survey.Disks[0].Directories[1];
  EXPECT_EQ(split.Recorded, "C:\\DOC\\D2");
  EXPECT_EQ(split.Target, "A:\\DOC\\D2\\");
  ASSERT_EQ(split.Pieces.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(split.Pieces[p].Part, p + 1);
    EXPECT_EQ(split.Pieces[p].Disk, p);
  }
  EXPECT_EQ(split.Size, 12u);
  EXPECT_TRUE(survey.Problems.empty()) << survey.Problems.front();
  EXPECT_TRUE(survey.MissingNumbers.empty());  // number 2 is the disk of parts alone

  const std::string text = SurveyText(survey);
  EXPECT_NE(text.find("C:\\DOC\\D2 -> A:\\DOC\\D2\\  B0000002.LZH, split: 3 parts, 12 bytes\n"
                      "    B0000002.001  5 bytes on disk 1 (DISK1)\n"
                      "    B0000002.002  6 bytes on DISK2\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("totals: 3 disks, 3 directories, 5 archives and parts, 22 bytes, 0 problems\n"),
            std::string::npos)
      << text;
}

// What is missing is a problem of its directory or of the set; the rest is listed all
// the same.
TEST_F(SetSurveyTest, NamesWhatIsMissing) {
  struct Case {
    const char* what;
    const char* remove;  // a file below set/ taken away
    const char* problem;
  };
  const Case cases[] = {
      {"a part", "DISK3/B0000002.003", nullptr},  // the last part: nothing tells it was there
      {"a part between", "DISK2/B0000002.002",
       "C:\\DOC\\D2 (B0000002.LZH): the part B0000002.002 is on no disk in view"},
      {"an archive", "DISK3/B0000003.LZH",
       "C:\\D3 (B0000003.LZH): neither the archive nor its first part is on any disk in view"},
      {"a disk of the sequence", "DISK3/INDEX003.TXT", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::filesystem::remove(sb.root() + "/set/" + c.remove);
    if (std::string(c.what) == "a disk of the sequence") Put("DISK5", "INDEX005.TXT", "DISK 005\r\n");
    const SetSurvey survey = Survey();
    const std::string text = SurveyText(survey);
    if (c.problem) {
      EXPECT_NE(std::find(survey.Problems.begin(), survey.Problems.end(), c.problem), survey.Problems.end()) << text;
    } else if (std::string(c.what) == "a part") {
      EXPECT_TRUE(survey.Problems.empty()) << text;
    } else {
      // Disks 2 and 3 now hold parts alone: they stand for numbers 2 and 3.
      EXPECT_EQ(survey.MissingNumbers, (std::vector<int16_t>{4})) << text;
      EXPECT_NE(text.find("missing disks: 4\n"), std::string::npos) << text;
    }
    EXPECT_GE(survey.Disks.size(), 3u);
    std::filesystem::remove_all(sb.root() + "/set");
  }
}

// A damaged index line is named with its disk and line; an entry whose archive is no
// 8.3 name is a problem of its directory.
TEST_F(SetSurveyTest, NamesADamagedIndexLineAndAnArchiveOfNoName) {
  Put("DISK3", "INDEX003.TXT",
      "DISK 003\r\n" + IndexLine("B0000003.LZH", "C:\\D3") + "0002B0000009.LZH C:\\X\x81\r\n" +
          IndexLine("B000.LZH", "C:\\D4"));
  const SetSurvey survey = Survey();
  const std::string text = SurveyText(survey);
  ASSERT_EQ(survey.Disks.size(), 3u);
  EXPECT_EQ(survey.Disks[2].Problem,
            "INDEX003.TXT line 3: a directory line whose path ends in half a character, left out")
      << text;
  ASSERT_EQ(survey.Disks[2].Directories.size(), 2u) << text;
  EXPECT_EQ(survey.Disks[2].Directories[1].Problem, "the index line names no archive of an 8.3 name");
  EXPECT_EQ(survey.Problems.size(), 2u) << text;
}

TEST_F(SetSurveyTest, JsonCarriesTheDirectoriesWithTheirPieces) {
  const std::string json = SurveyJson(Survey());
  EXPECT_NE(
      json.find("{\"recorded\":\"C:\\\\DOC\\\\D2\",\"target\":\"A:\\\\DOC\\\\D2\\\\\",\"archive\":\"B0000002.LZH\","
                "\"size\":12,\"pieces\":[{\"name\":\"B0000002.001\",\"part\":1,\"size\":5,\"disk\":0,"),
      std::string::npos)
      << json;
  EXPECT_NE(
      json.find("\"totals\":{\"disks\":3,\"directories\":3,\"whole\":3,\"pieces\":5,\"bytes\":22,\"problems\":0}}"),
      std::string::npos)
      << json;
  EXPECT_EQ(JsonString("a\"b\\c\x01\xff"), "\"a\\\"b\\\\c\\u0001\xef\xbf\xbd\"");
}

}  // namespace

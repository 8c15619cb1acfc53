/*
 * Checks the DOS file search at two levels: the wildcard matcher alone on a table of pattern and
 * name pairs, then findfirst and findnext over real host files in a sandbox drive. The second part
 * shows which host entries are reported, under what names, and how the attribute mask widens the
 * result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "dos/dos_find.h"
#include "support/drive_sandbox.h"
#include "support/program_state.h"

using testsupport::DriveSandbox;

namespace {

TEST(DosWildcards, MatchAsDosMatchesThem) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"INDEX???.TXT", "INDEX001.TXT", true},
      {"INDEX???.TXT", "INDEX.TXT", true},  // "?" also matches the blank padding
      {"INDEX???.TXT", "INDEX1.TXT", true},
      {"INDEX???.TXT", "INDEX001.TX", false},
      {"index???.txt", "INDEX001.TXT", true},
      {"*.*", "README", true},
      {"*.*", "A.B", true},
      {"*", "README", true},
      {"*", "README.TXT", false},  // "*" has a blank extension
      {"B*.LZH", "B0000012.LZH", true},
      {"B*X.LZH", "B0000012.LZH", true},  // everything after "*" in its part is ignored
      {"*.L?H", "B0000012.LZH", true},
      {"*.L?H", "B0000012.LZS", false},
      {"B0000012.0??", "B0000012.001", true},
      {"???.TXT", "ABCD.TXT", false},
      {"表*.*", "表計算", true},
      {"ソ*.*", "ソフト", true},
      {"ソ*.*", "表計算", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

// Collects into a set, so host directory order does not matter; a failed findfirst gives an empty
// set.
std::set<std::string> Find(const char* path, int attrib) {
  std::set<std::string> names;
  dos::FindBlock block;
  for (int r = dos::findfirst(path, &block, attrib); r == 0; r = dos::findnext(&block)) names.insert(block.name);
  return names;
}

using DosSearch = testsupport::ProgramStateTest;

TEST_F(DosSearch, AttributeMaskAndNamesDosCannotSee) {
  DriveSandbox sb;
  sb.WriteFile('B', "INDEX001.TXT", "x");
  // Reported as INDEX.TXT: names come back in upper case.
  sb.WriteFile('B', "index.txt", "x");
  sb.WriteFile('B', "INDEX0001.TXT", "x");    // not 8.3
  sb.WriteFile('B', ".INDEX002.TXT", "x");    // a dot-file is hidden
  sb.WriteFile('B', "long name.txt", "x");     // a blank is no DOS name
  std::filesystem::create_directories(sb.Folder('B') + "/INDEX003.TXT");

  EXPECT_EQ(Find("B:\\INDEX???.TXT", 0), (std::set<std::string>{"INDEX001.TXT", "INDEX.TXT"}));
  // 0xF1 includes the directory bit 0x10, so INDEX003.TXT joins the files.
  EXPECT_EQ(Find("B:\\INDEX???.TXT", 0xF1), (std::set<std::string>{"INDEX001.TXT", "INDEX.TXT", "INDEX003.TXT"}));
  // Asking for hidden entries still does not bring out the dot-file.
  EXPECT_EQ(Find("B:\\*.*", dos::kAttrHidden), (std::set<std::string>{"INDEX001.TXT", "INDEX.TXT"}));
  EXPECT_EQ(Find("B:\\NOSUCH.*", 0xF1), std::set<std::string>{});
  EXPECT_EQ(Find("Q:\\*.*", 0xF1), std::set<std::string>{});

  dos::FindBlock block;
  ASSERT_EQ(dos::findfirst("B:INDEX001.TXT", &block, 0), 0);  // the drive's current directory
  EXPECT_EQ(block.size, 1u);
  EXPECT_EQ(block.attrib, dos::kAttrArchive);
}

}  // namespace

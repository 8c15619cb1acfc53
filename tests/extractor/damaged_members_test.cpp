// A damaged member of an archive is lost alone: x and e restore the members after it
// where the format lets a reader find them, and end with status 2, a line for each
// member lost and a last line naming them all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "common/lzh_writer.h"
#include "common/zip_writer.h"
#include "extractor_fixture.h"
#include "support/file_tree.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileDigests;
using testsupport::Sha256Hex;
using testsupport::TempDir;
using testsupport::WriteHostFile;

// Builds small archives of five known members, damages chosen ones, runs the extractor on them and
// checks what it restores and what it reports. Lzh, Zip and Arc give the members at the listed
// indices a wrong CRC, while SecondHeaderChanged and SecondArcHeaderMarked spoil the 2nd header of
// a finished archive. RestoredBut derives the expected files from the same kNames and DataOf, so
// both sides follow a change to the members. The first test runs the extractor as a separate
// program; the second calls it in process, where result lines and messages come apart.
const std::vector<std::string> kNames = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"};

// Text and length differ for each index, so a member restored with another's bytes fails its
// digest: index 0 gives 18 + 40 = 58 bytes, index 1 gives 59. The unzip case below quotes the CRC
// of index 1 literally, so a change here must change that line too.
std::string DataOf(size_t i) { return "member " + std::to_string(i) + " of five\r\n" + std::string(40 + i, 'a' + i); }

// Five members, those in damaged with a CRC that does not match their data.
std::string Lzh(const std::vector<size_t>& damaged, int level = 0) {
  std::vector<tools::LzhMember> members;
  for (size_t i = 0; i < kNames.size(); ++i) {
    const bool bad = std::find(damaged.begin(), damaged.end(), i) != damaged.end();
    members.push_back({.name = kNames[i], .data = DataOf(i), .level = level, .bad_crc = bad});
  }
  return tools::LzhArchive(members);
}
// The archive with the byte at offset within the 2nd member header (levels 0 and 1)
// changed.
std::string SecondHeaderChanged(std::string lzh, size_t offset) {
  // The 2nd header starts after the first header and its data. Byte 0 counts the header without
  // its first two bytes, and the four bytes at 7 hold the packed size: a size byte of 27 and 58
  // bytes of data would give 27 + 2 + 58 = 87. The cast keeps a size byte above 127 from turning
  // negative.
  const size_t first = static_cast<unsigned char>(lzh[0]) + 2 + host::Le32(lzh, 7);
  // XOR with a nonzero value changes the byte whatever it held. The tests use offset 0 for the
  // header's size, 1 for its checksum and 2 for the first character of its method.
  lzh[first + offset] = static_cast<char>(lzh[first + offset] ^ 0x5A);
  return lzh;
}
// Five members, the 2nd of a method no LZH decoder knows.
std::string LzhOfAnUnknownMethod() {
  std::vector<tools::LzhMember> members;
  for (size_t i = 0; i < kNames.size(); ++i) {
    // Only the method differs and the header is otherwise well formed, so the reader can still
    // name b.txt and find the member after it.
    members.push_back({.name = kNames[i], .data = DataOf(i), .method = i == 1 ? "-lh9-" : "-lh0-"});
  }
  return tools::LzhArchive(members);
}
std::string Zip(const std::vector<size_t>& damaged, unsigned method) {
  std::vector<tools::ZipMember> members;
  for (size_t i = 0; i < kNames.size(); ++i) {
    const bool bad = std::find(damaged.begin(), damaged.end(), i) != damaged.end();
    // The method decides who decodes: the cases use 0 for stored, 8 for deflated and 1 for shrunk,
    // which goes to unzip and so brings unzip's own wording into the expected output.
    members.push_back({.name = kNames[i], .data = DataOf(i), .bad_crc = bad, .method = method});
  }
  return tools::ZipArchive(members);
}

std::string Arc(const std::vector<size_t>& damaged) {
  std::vector<extractortest::ArcMember> members;
  for (size_t i = 0; i < kNames.size(); ++i) {
    const bool bad = std::find(damaged.begin(), damaged.end(), i) != damaged.end();
    // StoredArc changes only the CRC field of a bad member; its sizes and data stay right, so the
    // next header is still where the sizes say.
    members.push_back({.name = kNames[i], .data = DataOf(i), .bad_crc = bad});
  }
  return extractortest::StoredArc(members);
}

// The archive with the mark of its 2nd member header (method 2) changed.
std::string SecondArcHeaderMarked(std::string arc) {
  // A header written by StoredArc is 29 bytes long with the stored size at 15, so with 58 bytes of
  // data in the first member the 2nd mark is at 29 + 58 = 87. The sizes around it stay intact.
  arc[29 + host::Le32(arc, 15)] = 'X';
  return arc;
}

// The members restored when those in lost are not.
FileDigests RestoredBut(const std::vector<size_t>& lost) {
  FileDigests digests;
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (std::find(lost.begin(), lost.end(), i) != lost.end()) continue;
    std::string name = kNames[i];
    // The archives hold upper-case names and the extractor writes lower-case ones, so the expected
    // keys are lowered: with lost {1} they are a.txt, c.txt, d.txt and e.txt.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    digests[name] = Sha256Hex(DataOf(i));
  }
  return digests;
}

TEST(DamagedMembersTest, TheOtherMembersAreRestoredAndEachLostOneNamed) {
  struct Case {
    const char* label;
    const char* archiver;
    const char* file;
    std::string bytes;
    // Indices into kNames count from 0 while the labels count from 1: {1, 3} means the 2nd and 4th
    // members, b.txt and d.txt.
    std::vector<size_t> lost;
    std::string output;  // standard error, whole
  };
  // A member with a readable header is reported by name; one with a damaged header is reported by
  // the member before it. The last line repeats the lost ones in archive order, with "member" or
  // "members" to suit the count.
  const Case cases[] = {
      {"LZH, the 2nd of 5 with a CRC error",
       "LHARC",
       "B0000001.LZH",
       Lzh({1}),
       {1},
       "LHARC: B0000001.LZH: CRC error in b.txt\nLHARC: B0000001.LZH: 1 member lost: b.txt\n"},
      {"LZH level 1, the 2nd and 4th",
       "LHA",
       "B0000002.LZH",
       Lzh({1, 3}, 1),
       {1, 3},
       "LHA: B0000002.LZH: CRC error in b.txt\nLHA: B0000002.LZH: CRC error in d.txt\n"
       "LHA: B0000002.LZH: 2 members lost: b.txt, d.txt\n"},
      {"LZH, the 2nd header's checksum",
       "LHARC",
       "B0000005.LZH",
       SecondHeaderChanged(Lzh({}), 1),
       {1},
       "LHARC: B0000005.LZH: damaged member header after a.txt\n"
       "LHARC: B0000005.LZH: 1 member lost: (a damaged header after a.txt)\n"},
      {"LZH level 1, the 2nd header's method",
       "LHARC",
       "B0000006.LZH",
       SecondHeaderChanged(Lzh({}, 1), 2),
       {1},
       "LHARC: B0000006.LZH: damaged member header after a.txt\n"
       "LHARC: B0000006.LZH: 1 member lost: (a damaged header after a.txt)\n"},
      {"LZH, the 2nd header's size, then the 4th's CRC",
       "LHARC",
       "B0000007.LZH",
       SecondHeaderChanged(Lzh({3}), 0),
       {1, 3},
       "LHARC: B0000007.LZH: damaged member header after a.txt\nLHARC: B0000007.LZH: CRC error in d.txt\n"
       "LHARC: B0000007.LZH: 2 members lost: (a damaged header after a.txt), d.txt\n"},
      {"LZH, the 2nd of an unknown method",
       "LHARC",
       "B0000011.LZH",
       LzhOfAnUnknownMethod(),
       {1},
       "LHARC: B0000011.LZH: b.txt: unknown method -lh9-\nLHARC: B0000011.LZH: 1 member lost: b.txt\n"},
      {"ZIP stored, the 2nd",
       "PKUNZIP",
       "B0000003.ZIP",
       Zip({1}, 0),
       {1},
       "PKUNZIP: B0000003.ZIP: CRC error in b.txt\nPKUNZIP: B0000003.ZIP: 1 member lost: b.txt\n"},
      {"ZIP deflated, the 1st and 5th",
       "PKUNZIP",
       "B0000004.ZIP",
       Zip({0, 4}, 8),
       {0, 4},
       "PKUNZIP: B0000004.ZIP: CRC error in a.txt\nPKUNZIP: B0000004.ZIP: CRC error in e.txt\n"
       "PKUNZIP: B0000004.ZIP: 2 members lost: a.txt, e.txt\n"},
      {"ZIP shrunk, for unzip, the 2nd",
       "PKUNZIP",
       "B0000008.ZIP",
       Zip({1}, 1),
       {1},
       "PKUNZIP: B0000008.ZIP: unzip: b.txt bad CRC 27fefdb0 (should be 7da4a7ea)\n"
       "PKUNZIP: B0000008.ZIP: 1 member lost: b.txt\n"},
      {"ARC, for nomarch, the 2nd",
       "PKUNPAK",
       "B0000009.ARC",
       Arc({1}),
       {1},
       "PKUNPAK: B0000009.ARC: nomarch: b.txt warning, bad CRC\nPKUNPAK: B0000009.ARC: 1 member lost: b.txt\n"},
      {"ARC, the 2nd header's mark",
       "PKUNPAK",
       "B0000010.ARC",
       SecondArcHeaderMarked(Arc({})),
       {1},
       "PKUNPAK: B0000010.ARC: damaged member header after a.txt\n"
       "PKUNPAK: B0000010.ARC: 1 member lost: (a damaged header after a.txt)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir work;
    // The expected output quotes this file name, so the file and output fields of a case must
    // change together. The archive lies outside target, which then holds nothing but what was
    // extracted.
    const fs::path archive = work.path() / c.file;
    ASSERT_TRUE(WriteHostFile(archive, c.bytes));
    const fs::path target = work.path() / "target";
    fs::create_directories(target);
    // No member has a folder in its name, so x and e must give the same files and the same output.
    for (const char* command : {"x", "e"}) {
      SCOPED_TRACE(command);
      const testsupport::ProgramResult run =
          extractortest::RunArchiver(c.archiver, {command, archive.string()}, target);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.output, c.output);
      EXPECT_EQ(testsupport::FilesBelow(target), RestoredBut(c.lost));
      // The files x restored would otherwise still be there and let e pass without writing
      // anything.
      fs::remove_all(target);
      fs::create_directories(target);
    }
  }
}

// t and d go on past a damaged header as x does: its member fails where it stood, the
// others are tested, and the run ends with status 2; l refuses the archive with its line.
TEST(DamagedMembersTest, TestDryRunAndListNameADamagedHeaderWhereItStood) {
  struct Case {
    const char* archiver;
    std::string bytes;
  };
  const Case cases[] = {
      {"LHARC", SecondHeaderChanged(Lzh({}), 2)},
      {"PKUNPAK", SecondArcHeaderMarked(Arc({}))},
  };
  const std::string failed = "\t(a damaged header after a.txt)\tdamaged member header after a.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archiver);
    TempDir work;
    // One neutral name serves both formats, so the archiver name passed in, not the extension,
    // goes with the format.
    const fs::path archive = work.path() / "B0000001.DAT";
    ASSERT_TRUE(WriteHostFile(archive, c.bytes));
    const fs::path current = work.path() / "current";
    fs::create_directories(current);
    const extractor::RunResult tested = extractortest::ExtractInProcess(c.archiver, {"t", archive.string()}, current);
    EXPECT_EQ(tested.status, extractor::kDamaged);
    // The damaged header takes the 2nd place, between a.txt and c.txt, which shows that members
    // are reported in archive order and that reading resumes at the 3rd.
    EXPECT_EQ(tested.lines,
              (std::vector<std::string>{"OK\ta.txt", "FAILED" + failed, "OK\tc.txt", "OK\td.txt", "OK\te.txt"}));
    const extractor::RunResult dry = extractortest::ExtractInProcess(c.archiver, {"d", archive.string()}, current);
    EXPECT_EQ(dry.status, extractor::kDamaged);
    EXPECT_EQ(dry.lines,
              (std::vector<std::string>{"new\ta.txt", "FAILED" + failed, "new\tc.txt", "new\td.txt", "new\te.txt"}));
    // Checked after both t and d, as neither may write to the current folder, not even for the
    // members that are whole.
    EXPECT_TRUE(fs::is_empty(current));
    const extractor::RunResult listed = extractortest::ExtractInProcess(c.archiver, {"l", archive.string()}, current);
    EXPECT_EQ(listed.status, extractor::kDamaged);
    // The listing is all or nothing: a.txt comes before the damage, yet it must not be listed, and
    // the reason goes to messages instead of lines.
    EXPECT_TRUE(listed.lines.empty());
    EXPECT_EQ(listed.messages,
              std::vector<std::string>{std::string(c.archiver) + ": B0000001.DAT: damaged member header after a.txt"});
  }
}

}  // namespace

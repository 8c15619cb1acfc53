// Archives made on MS-DOS with Shift-JIS names restore to UTF-8 names with the right
// bytes, in process and through the binary; a damaged member fails and leaves nothing
// of itself. Narrow literals are code page 932 bytes, as the archives store them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/lzh_writer.h"
#include "common/zip_writer.h"
#include "extractor_fixture.h"
#include "support/file_tree.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using extractortest::EntriesBelow;
using extractortest::ExtractInProcess;
using extractortest::RunArchiver;
using testsupport::FilesBelow;
using testsupport::Sha256Hex;
using testsupport::TempDir;
using testsupport::U8;
using testsupport::WriteHostFile;

const std::string kCalc = "1,2,3\r\n";
const std::string kJapanese = std::string("日本語のテキスト\r\n");  // code page 932 bytes

struct Archive {
  const char* label;
  const char* archiver;
  const char* file;
  std::string bytes;
};

std::vector<Archive> JapaneseArchives() {
  std::vector<tools::LzhMember> lzh = {{.name = "ソフト\\表計算.TXT", .data = kCalc},
                                       {.name = "日本語.TXT", .data = kJapanese}};
  std::vector<tools::LzhMember> lzh1 = lzh;
  for (tools::LzhMember& m : lzh1) m.level = 1;
  return {
      {"LZH level 0", "LHARC", "B0000001.LZH", tools::LzhArchive(lzh)},
      {"LZH level 1", "LHA", "B0000002.LZH", tools::LzhArchive(lzh1)},
      {"LZS level 0", "LARC", "B0000003.LZS", tools::LzhArchive(lzh)},
      {"MS-DOS ZIP", "PKUNZIP", "B0000004.ZIP",
       tools::ZipArchive({{.name = "ソフト\\表計算.TXT", .data = kCalc},
                          {.name = "日本語.TXT", .data = kJapanese}})},
  };
}

TEST(JapaneseNamesTest, RestoreAsUtf8NamesWithTheirBytes) {
  const testsupport::FileDigests expected = {{U8(u8"ソフト/表計算.txt"), Sha256Hex(kCalc)},
                                             {U8(u8"日本語.txt"), Sha256Hex(kJapanese)}};
  for (const Archive& a : JapaneseArchives()) {
    SCOPED_TRACE(a.label);
    TempDir work;
    const fs::path archive = work.path() / a.file;
    ASSERT_TRUE(WriteHostFile(archive, a.bytes));
    {
      TempDir out;
      const extractor::RunResult run = ExtractInProcess(a.archiver, {"x", archive.string()}, out.path());
      EXPECT_EQ(run.status, extractor::kOk) << testing::PrintToString(run.messages);
      EXPECT_TRUE(run.messages.empty()) << testing::PrintToString(run.messages);
      EXPECT_EQ(FilesBelow(out.path()), expected);
    }
    {
      TempDir out;
      const testsupport::ProgramResult run = RunArchiver(a.archiver, {"x", archive.string()}, out.path());
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(FilesBelow(out.path()), expected);
      EXPECT_EQ(EntriesBelow(out.path()).at(U8(u8"ソフト")), "folder");
    }
  }
}

// mkdiskset's lzh kind writes what LHarc would: the same names come back.
TEST(JapaneseNamesTest, MkdisksetLzhSetsRestore) {
  TempDir work;
  ASSERT_TRUE(WriteHostFile(work.path() / "src" / U8(u8"ソフト") / U8(u8"表計算.TXT"), kCalc));
  ASSERT_TRUE(WriteHostFile(work.path() / "src" / U8(u8"日本語.TXT"), kJapanese));
  ASSERT_TRUE(WriteHostFile(work.path() / "set.txt", U8(u8"dir C:\\ソフト lzh src\n")));
  const testsupport::ProgramResult made = testsupport::RunProgram(
      {std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", (work.path() / "set").string(),
       (work.path() / "set.txt").string()},
      work.path());
  ASSERT_EQ(made.status, 0) << made.output;
  TempDir out;
  const testsupport::ProgramResult run =
      RunArchiver("LHARC", {"x", (work.path() / "set" / "DISK001" / "B0000001.LZH").string()}, out.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(FilesBelow(out.path()), (testsupport::FileDigests{{U8(u8"ソフト/表計算.txt"), Sha256Hex(kCalc)},
                                                              {U8(u8"日本語.txt"), Sha256Hex(kJapanese)}}));
}

// General purpose bit 11 says a ZIP member's name is UTF-8, kept as it is; without it
// the same bytes are code page 932, what does not convert written %XX. A flagged name
// that is not UTF-8 is escaped, never written raw, and still stays inside the target.
TEST(JapaneseNamesTest, ZipUtf8FlagSaysHowTheNameIsRead) {
  const std::string utf8 = U8(u8"表だよ/一覧表.txt");
  struct Case {
    std::string name;
    uint16_t flags;
    std::u8string path;
    std::string note;  // the message's end when the name is escaped, else empty
  };
  const Case cases[] = {
      {utf8, 0x0800, u8"表だよ/一覧表.txt", ""},
      {utf8, 0, u8"陦ｨ縺%A0繧%88/荳%80隕ｧ陦ｨ.txt", ": the name is not code page 932; restored with %XX bytes"},
      // Cut short, an overlong '/', a byte UTF-8 never has, a control character.
      {"../" + U8(u8"表") +
           "\xE8\xA1\\\xC0\xAFx/\xFF\x1B"
           "100%.txt",
       0x0800, u8"表%E8%A1/%C0%AFx/%FF%1B100%25.txt", ": the name is not UTF-8; restored with %XX bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    TempDir work;
    const fs::path archive = work.path() / "B0000001.ZIP";
    ASSERT_TRUE(WriteHostFile(archive, tools::ZipArchive({{.name = c.name, .data = kCalc, .flags = c.flags}})));
    TempDir out;
    const extractor::RunResult run = ExtractInProcess("PKUNZIP", {"x", archive.string()}, out.path());
    EXPECT_EQ(run.status, extractor::kOk) << testing::PrintToString(run.messages);
    EXPECT_EQ(FilesBelow(out.path()), (testsupport::FileDigests{{U8(c.path), Sha256Hex(kCalc)}}));
    const std::vector<std::string> notes = {"PKUNZIP: B0000001.ZIP: " + U8(c.path) + c.note};
    EXPECT_EQ(run.messages, c.note.empty() ? std::vector<std::string>{} : notes);
  }
}

// A member whose data does not match its CRC, or that the archive cuts short, fails the
// directory with a line naming it and a last line naming the members lost; no file of
// it, nor any temporary file, is left.
TEST(JapaneseNamesTest, ADamagedMemberFailsAndLeavesNothingOfItself) {
  const std::vector<tools::LzhMember> bad_crc = {{.name = "日本語.TXT", .data = kJapanese},
                                                 {.name = "ソフト\\表計算.TXT", .data = kCalc, .bad_crc = true}};
  const std::string first_name = "日本語.TXT", second_name = "ソフト\\表計算.TXT";
  const auto zip = [&](const tools::ZipMember& second) {
    return tools::ZipArchive({{.name = first_name, .data = kJapanese}, second});
  };
  const std::string zip_bad_crc = zip({.name = second_name, .data = kCalc, .bad_crc = true});
  std::string lzh_cut = tools::LzhArchive(bad_crc);
  lzh_cut.resize(lzh_cut.size() - 4);
  std::string zip_cut = zip_bad_crc;
  zip_cut.resize(zip_cut.size() / 2);
  // The second member's deflate data begins with a block of the reserved type; or it
  // inflates to more than the size its headers give.
  std::string zip_not_deflate = zip({.name = second_name, .data = kCalc, .method = 8});
  zip_not_deflate[30 + first_name.size() + kJapanese.size() + 30 + second_name.size()] = '\xFF';
  const std::string zip_longer = zip({.name = second_name, .data = kCalc, .method = 8, .stated_size = 3});
  struct Case {
    const char* archiver;
    const char* file;
    std::string bytes;
    std::u8string line;
    std::u8string lost;  // the last line's summary after "NAME: FILE: ", for a member lost
    testsupport::FileDigests left;
  };
  const testsupport::FileDigests first = {{U8(u8"日本語.txt"), Sha256Hex(kJapanese)}};
  const std::u8string lost = u8"1 member lost: ソフト/表計算.txt";
  const Case cases[] = {
      {"LHARC", "B0000001.LZH", tools::LzhArchive(bad_crc), u8"LHARC: B0000001.LZH: CRC error in ソフト/表計算.txt",
       lost, first},
      {"LHA", "B0000002.LZH", lzh_cut, u8"LHA: B0000002.LZH: ソフト/表計算.txt is cut short", lost, first},
      {"PKUNZIP", "B0000003.ZIP", zip_bad_crc, u8"PKUNZIP: B0000003.ZIP: CRC error in ソフト/表計算.txt", lost, first},
      {"PKUNZIP", "B0000004.ZIP", zip_cut, u8"PKUNZIP: B0000004.ZIP: damaged or not a ZIP archive", u8"", {}},
      {"PKUNZIP", "B0000005.ZIP", zip_not_deflate,
       u8"PKUNZIP: B0000005.ZIP: ソフト/表計算.txt is cut short or damaged", lost, first},
      {"PKUNZIP", "B0000006.ZIP", zip_longer, u8"PKUNZIP: B0000006.ZIP: ソフト/表計算.txt is cut short or damaged",
       lost, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir work;
    const fs::path archive = work.path() / c.file;
    ASSERT_TRUE(WriteHostFile(archive, c.bytes));
    TempDir out;
    const testsupport::ProgramResult run = RunArchiver(c.archiver, {"x", archive.string()}, out.path());
    EXPECT_EQ(run.status, 2) << run.output;
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.rfind(U8(c.line), 0), 0u) << run.output;
    const std::string last = run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1);
    if (!c.lost.empty()) {
      EXPECT_EQ(last, std::string(c.archiver) + ": " + c.file + ": " + U8(c.lost) + "\n");
    }
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), c.lost.empty() ? 1 : 2) << run.output;
    EXPECT_EQ(FilesBelow(out.path()), c.left) << run.output;
    for (const auto& [path, kind] : EntriesBelow(out.path())) {
      EXPECT_EQ(path.find(".miraloft"), std::string::npos) << path;
    }
  }
}

}  // namespace

namespace {

// PKZIP on MS-DOS shrank, reduced and imploded before it deflated: every method comes
// back byte for byte (for reduce: 0x90, its repeat marker, long repeats and repeats
// from more than 256 bytes back).
TEST(ZipMethodsTest, StoredShrunkReducedImplodedAndDeflatedMembersRestore) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data += static_cast<char>((i * 7) % 256);
  data += std::string("\x90\x90\x00\x90", 4);
  for (int i = 0; i < 40; ++i) data += "PC-9801 MS-DOS " + std::to_string(i % 7) + "\r\n";
  data += std::string(600, 'A') + "\x90\x90\x90\x90\x90\x90";
  std::string noise;
  for (uint32_t x = 99, i = 0; i < 700; ++i) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>(x >> 16);
  }
  data += noise + noise;
  std::vector<tools::ZipMember> members;
  testsupport::FileDigests expected;
  for (const unsigned method : {0, 1, 2, 3, 4, 5, 6, 8}) {
    const std::string name = "M" + std::to_string(method) + ".BIN";
    members.push_back({.name = name, .data = data, .method = method});
    expected["m" + std::to_string(method) + ".bin"] = Sha256Hex(data);
  }
  TempDir work;
  const fs::path archive = work.path() / "B0000001.ZIP";
  ASSERT_TRUE(WriteHostFile(archive, tools::ZipArchive(members)));
  TempDir out;
  const testsupport::ProgramResult run = RunArchiver("PKUNZIP", {"-x", archive.string()}, out.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(FilesBelow(out.path()), expected) << run.output;
}

}  // namespace

// Files already in the target are the user's: for every way a member is put in place
// (written here, moved in from an outside decoder's staging folder), one of other
// contents is kept as it was and named, one of the same contents counts as restored,
// and with MIRALOFT_OVERWRITE=1 the member replaces it, taking its permissions.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/lzh_writer.h"
#include "common/zip_writer.h"
#include "extractor_fixture.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using extractortest::EntriesBelow;
using extractortest::RunArchiver;
using extractortest::StoredArc;
using testsupport::ReadHostFile;
using testsupport::TempDir;
using testsupport::WriteHostFile;

// The user's memo and the archive's are of one length, so only their bytes differ.
const std::string kUsersMemo = "user's memo\r\n";
const std::string kArchiveMemo = "backup memo\r\n";
const std::string kSame = "the same in both\r\n";
constexpr std::time_t kUsersTime = 978307200;  // 2001-01-01

struct Member {
  std::string dos_name;  // as stored: "DOC\\MEMO.TXT"
  std::string data;
};

struct Way {
  const char* label;
  const char* archiver;
  const char* file;
  const char* memo;  // the memo's restored path
  std::function<std::string(const std::vector<Member>&)> archive;
};

std::string Zip(const std::vector<Member>& members, unsigned method) {
  std::vector<tools::ZipMember> zip;
  for (const Member& m : members) zip.push_back({.name = m.dos_name, .data = m.data, .method = method});
  return tools::ZipArchive(zip);
}

const Way kWays[] = {
    {"LZH, written here", "LHARC", "B0000001.LZH", "doc/memo.txt",
     [](const std::vector<Member>& members) {
       std::vector<tools::LzhMember> lzh;
       for (const Member& m : members) lzh.push_back({.name = m.dos_name, .data = m.data});
       return tools::LzhArchive(lzh);
     }},
    {"ZIP stored, written here", "PKUNZIP", "B0000002.ZIP", "doc/memo.txt",
     [](const std::vector<Member>& members) { return Zip(members, 0); }},
    {"ZIP deflated, written here", "PKUNZIP", "B0000003.ZIP", "doc/memo.txt",
     [](const std::vector<Member>& members) { return Zip(members, 8); }},
    {"ZIP shrunk, moved in from unzip", "PKUNZIP", "B0000004.ZIP", "doc/memo.txt",
     [](const std::vector<Member>& members) { return Zip(members, 1); }},
    {"ARC, moved in from nomarch", "PKUNPAK", "B0000005.ARC", "memo.txt",
     [](const std::vector<Member>& members) {
       std::vector<extractortest::ArcMember> arc;
       for (const Member& m : members)
         arc.push_back({.name = m.dos_name.substr(m.dos_name.rfind('\\') + 1), .data = m.data});
       return StoredArc(arc);
     }},
};

struct Seen {
  std::string data;
  mode_t mode = 0;
  std::time_t mtime = 0;
};

Seen Look(const fs::path& file) {
  struct stat sb;
  if (::lstat(file.c_str(), &sb) != 0) return {};
  return {ReadHostFile(file), sb.st_mode & 07777, sb.st_mtim.tv_sec};
}

void PlantUsersFile(const fs::path& file, const std::string& data, mode_t mode) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(WriteHostFile(file, data));
  ASSERT_EQ(::chmod(file.c_str(), mode), 0);
  const timespec times[2] = {{kUsersTime, 0}, {kUsersTime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(KeptFilesTest, ADifferentFileIsKeptAnIdenticalOneCountsAsRestored) {
  for (const Way& way : kWays) {
    for (const bool overwrite : {false, true}) {
      SCOPED_TRACE(std::string(way.label) + (overwrite ? ", overwriting" : ""));
      TempDir work;
      const fs::path target = work.path() / "target";
      const fs::path memo = target / way.memo;
      PlantUsersFile(memo, kUsersMemo, 0444);
      PlantUsersFile(target / "same.txt", kSame, 0640);
      const fs::path archive = work.path() / way.file;
      ASSERT_TRUE(WriteHostFile(
          archive, way.archive({{"DOC\\MEMO.TXT", kArchiveMemo}, {"SAME.TXT", kSame}, {"NEW.TXT", "new\r\n"}})));
      const fs::path list = work.path() / "kept.list";
      std::vector<std::string> env = {"MIRALOFT_KEPT_LIST=" + list.string()};
      if (overwrite) env.push_back("MIRALOFT_OVERWRITE=1");

      const testsupport::ProgramResult run = RunArchiver(way.archiver, {"x", archive.string()}, target, env);

      const Seen memo_after = Look(memo);
      if (overwrite) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(memo_after.data, kArchiveMemo);
        EXPECT_EQ(memo_after.mode, 0444u) << "the replaced file's mode";
        EXPECT_FALSE(fs::exists(list));
      } else {
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.output, std::string(way.archiver) + ": " + way.file + ": " + way.memo +
                                  ": kept, a different file is there\n");
        EXPECT_EQ(memo_after.data, kUsersMemo);
        EXPECT_EQ(memo_after.mode, 0444u);
        EXPECT_EQ(memo_after.mtime, kUsersTime);
        EXPECT_EQ(ReadHostFile(list), std::string(way.memo) + "\n");
      }
      const Seen same_after = Look(target / "same.txt");
      EXPECT_EQ(same_after.data, kSame);
      EXPECT_EQ(same_after.mode, 0640u);
      EXPECT_EQ(same_after.mtime, kUsersTime) << "an identical file is left alone";
      EXPECT_EQ(ReadHostFile(target / "new.txt"), "new\r\n");
      // Nothing of the run is left: no temporary file, no staging folder.
      std::map<std::string, std::string> expected = {{way.memo, "file"}, {"same.txt", "file"}, {"new.txt", "file"}};
      if (fs::path(way.memo).has_parent_path()) expected["doc"] = "folder";
      EXPECT_EQ(EntriesBelow(target), expected) << run.output;
    }
  }
}

// A kept file is no failure: the members after it are restored, and each file kept is
// named, on standard error and in the list, in the order of the archive; a list that
// cannot be written fails the run, since the caller would not learn of them.
TEST(KeptFilesTest, EveryKeptFileIsNamedAndTheRunGoesOn) {
  TempDir work;
  const fs::path target = work.path() / "target";
  PlantUsersFile(target / "a.txt", "mine", 0644);
  PlantUsersFile(target / "sub/c.txt", "mine too", 0644);
  const fs::path archive = work.path() / "B0000006.LZH";
  ASSERT_TRUE(WriteHostFile(archive, tools::LzhArchive({{.name = "A.TXT", .data = "theirs"},
                                                        {.name = "B.TXT", .data = "b"},
                                                        {.name = "SUB\\C.TXT", .data = "theirs too"},
                                                        {.name = "D.TXT", .data = "d"}})));
  const fs::path list = work.path() / "kept.list";
  ASSERT_TRUE(WriteHostFile(list, "earlier.txt\n"));
  testsupport::ProgramResult run =
      RunArchiver("LHARC", {"x", archive.string()}, target, {"MIRALOFT_KEPT_LIST=" + list.string()});
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output,
            "LHARC: B0000006.LZH: a.txt: kept, a different file is there\n"
            "LHARC: B0000006.LZH: sub/c.txt: kept, a different file is there\n");
  EXPECT_EQ(ReadHostFile(list), "earlier.txt\na.txt\nsub/c.txt\n") << "appended";
  EXPECT_EQ(ReadHostFile(target / "a.txt"), "mine");
  EXPECT_EQ(ReadHostFile(target / "sub/c.txt"), "mine too");
  EXPECT_EQ(ReadHostFile(target / "b.txt"), "b");
  EXPECT_EQ(ReadHostFile(target / "d.txt"), "d");

  // Without a list the messages alone say it.
  TempDir again;
  PlantUsersFile(again.path() / "a.txt", "mine", 0644);
  run = RunArchiver("LHARC", {"x", archive.string()}, again.path(), {"MIRALOFT_KEPT_LIST="});
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(ReadHostFile(again.path() / "a.txt"), "mine");

  TempDir third;
  PlantUsersFile(third.path() / "a.txt", "mine", 0644);
  run = RunArchiver("LHARC", {"x", archive.string()}, third.path(),
                    {"MIRALOFT_KEPT_LIST=" + (work.path() / "no/such/folder/list").string()});
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.output.find("LHARC: B0000006.LZH: the list of kept files "), std::string::npos) << run.output;
  EXPECT_EQ(ReadHostFile(third.path() / "a.txt"), "mine");
}

}  // namespace

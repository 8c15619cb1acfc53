// The commands that write nothing: l lists the members, t decodes and checks each, d
// says what x would do with each in the current folder. Each gives a line a member on
// standard output, names members as x restores them, and leaves the current folder
// (and the temporary folder of the outside decoders) as it found it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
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
using extractortest::ExtractInProcess;
using extractortest::RunArchiver;
using extractortest::StoredArc;
using testsupport::FilesBelow;
using testsupport::TempDir;
using testsupport::WriteHostFile;

using Lines = std::vector<std::string>;

// A text long enough that unzip's shrunk members hold packed bytes worth damaging.
std::string Text(const std::string& word) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += word + " " + std::to_string(i) + "\r\n";
  return text;
}

// Sets an environment variable for the scope (unset: nullopt), as it was afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

// What a folder holds, entries and the files' digests: the same before and after means
// nothing was written, made or removed in it.
struct Snapshot {
  std::map<std::string, std::string> entries;
  testsupport::FileDigests files;
  bool operator==(const Snapshot&) const = default;
};
Snapshot Take(const fs::path& folder) { return {EntriesBelow(folder), FilesBelow(folder)}; }

// A work folder: the archive on its "disk", the current folder and $TMPDIR, each apart.
class InspectTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(current_);
    fs::create_directories(tmp_);
  }

  // Runs `archiver words... archive patterns...` in process, the current folder current_
  // and $TMPDIR tmp_, and checks that neither changed.
  extractor::RunResult Run(const std::string& archiver, const std::string& bytes, const Lines& words,
                           const Lines& patterns = {}) {
    const fs::path archive = work_.path() / "disk" / "B0000001.DAT";
    EXPECT_TRUE(WriteHostFile(archive, bytes));
    Lines args = words;
    args.push_back(archive.string());
    args.insert(args.end(), patterns.begin(), patterns.end());
    const Snapshot before = Take(current_);
    const ScopedEnv tmpdir("TMPDIR", tmp_.string());
    const extractor::RunResult run = ExtractInProcess(archiver, args, current_);
    EXPECT_EQ(Take(current_), before) << "the current folder changed";
    EXPECT_TRUE(fs::is_empty(tmp_)) << "left in $TMPDIR";
    return run;
  }

  TempDir work_;
  const fs::path current_ = work_.path() / "current";
  const fs::path tmp_ = work_.path() / "tmp";
};

// l: SIZE, the stored date and time, the method as the format names it, the restored
// path; folders end in '/'. Patterns select as for x; nothing is decoded.
TEST_F(InspectTest, ListGivesALineForEachSelectedMember) {
  constexpr uint32_t k19950615 = 0x1ECF73CA;  // 1995-06-15 14:30:20, DOS's
  struct Case {
    const char* label;
    const char* archiver;
    std::string bytes;
    Lines words;
    Lines patterns;
    Lines lines;
  };
  const Case cases[] = {
      {"LZH",
       "LHARC",
       tools::LzhArchive({{.name = "SUB\\", .data = "", .method = "-lhd-"},
                          {.name = "SUB\\A.TXT", .data = "abc", .dos_time = k19950615},
                          {.name = "BAD\x81 X.TXT", .data = "12345", .level = 1}}),
       {"l"},
       {},
       {"0\t1980-01-01 00:00:00\t-lhd-\tsub/", "3\t1995-06-15 14:30:20\t-lh0-\tsub/a.txt",
        "5\t1980-01-01 00:00:00\t-lh0-\tbad%81 x.txt"}},
      {"LZH, a pattern",
       "LHA",
       tools::LzhArchive({{.name = "SUB\\A.TXT", .data = "abc"}, {.name = "B.TXT", .data = "b"}}),
       {"/L"},
       {"sub\\*"},
       {"3\t1980-01-01 00:00:00\t-lh0-\tsub/a.txt"}},
      {"ZIP",
       "PKUNZIP",
       tools::ZipArchive({{.name = "SUB/", .data = "", .attributes = 0x10},
                          {.name = "SUB/STORED.TXT", .data = Text("s"), .dos_time = 0x73CA, .dos_date = 0x1ECF},
                          {.name = "DEFLATED.TXT", .data = Text("d"), .dos_date = 0, .method = 8},
                          {.name = "SHRUNK.TXT", .data = Text("h"), .method = 1},
                          {.name = "\xE8\xA1\xA8.TXT", .data = "u", .flags = 0x0800}}),
       {"-l"},
       {},
       {"0\t1980-01-01 00:00:00\tstored\tsub/",
        std::to_string(Text("s").size()) + "\t1995-06-15 14:30:20\tstored\tsub/stored.txt",
        std::to_string(Text("d").size()) + "\t-\tdeflated\tdeflated.txt",
        std::to_string(Text("h").size()) + "\t1980-01-01 00:00:00\tshrunk\tshrunk.txt",
        "1\t1980-01-01 00:00:00\tstored\t\xE8\xA1\xA8.TXT"}},
      {"ARC",
       "PKUNPAK",
       StoredArc({{.name = "A.TXT", .data = "abc"}, {.name = "B.TXT", .data = "de"}}),
       {"L"},
       {},
       {"3\t1980-01-01 00:00:00\tstored\ta.txt", "2\t1980-01-01 00:00:00\tstored\tb.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const extractor::RunResult run = Run(c.archiver, c.bytes, c.words, c.patterns);
    EXPECT_EQ(run.status, extractor::kOk) << testing::PrintToString(run.messages);
    EXPECT_EQ(run.lines, c.lines);
  }
  // The name restored with %XX bytes is reported as x reports it.
  const extractor::RunResult escaped = Run("LHARC", cases[0].bytes, {"l"});
  EXPECT_EQ(escaped.messages,
            Lines{"LHARC: B0000001.DAT: bad%81 x.txt: the name is not code page 932; restored with %XX bytes"});
}

// An archive x refuses, l, t and d refuse alike, with its status and reason and no line.
TEST_F(InspectTest, AnArchiveXRefusesIsRefusedByEveryCommand) {
  struct Case {
    const char* label;
    const char* archiver;
    std::string bytes;
    extractor::Status status;
    std::string reason;
  };
  const Case cases[] = {
      {"not an archive", "LHARC", "plain text, no header\r\n", extractor::kDamaged, "damaged or not an LZH archive"},
      {"cut short", "PKUNPAK", StoredArc({{.name = "A.TXT", .data = "abc"}}).substr(0, 20), extractor::kDamaged,
       "damaged or not an ARC archive"},
      {"a link", "LHA",
       tools::LzhArchive({{.name = "LINK", .data = "/etc/passwd", .level = 1, .system = 'U', .mode = 0120777}}),
       extractor::kRefused, "link is not a file or folder, not restored"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"x", "l", "t", "d"}) {
      SCOPED_TRACE(std::string(c.label) + ", " + command);
      const extractor::RunResult run = Run(c.archiver, c.bytes, {command});
      EXPECT_EQ(run.status, c.status);
      EXPECT_TRUE(run.lines.empty()) << testing::PrintToString(run.lines);
      EXPECT_EQ(run.messages, Lines{std::string(c.archiver) + ": B0000001.DAT: " + c.reason});
    }
  }
}

// The byte offset of the packed data of the local header naming name in a ZIP.
size_t ZipDataOf(const std::string& zip, const std::string& name) {
  const size_t header = zip.find("PK\x03\x04");
  const size_t at = zip.find(name, header);
  return at + name.size();
}

struct Damaged {
  const char* label;
  const char* archiver;
  std::string bytes;
  std::string reason;  // how b.txt's reason begins
};

// Archives of a.txt, b.txt and c.txt whose b.txt has one byte of its data flipped:
// decoded here (LZH, ZIP stored and deflated) and by unzip (shrunk) and nomarch (ARC).
std::vector<Damaged> DamagedArchives() {
  const auto flip = [](std::string bytes, size_t at) {
    bytes.at(at) ^= 0x20;
    return bytes;
  };
  const auto in_text = [](const std::string& bytes) { return bytes.find(Text("b")) + 100; };
  std::vector<Damaged> cases;
  const std::string lzh = tools::LzhArchive({{.name = "A.TXT", .data = Text("a")},
                                             {.name = "B.TXT", .data = Text("b")},
                                             {.name = "C.TXT", .data = Text("c")}});
  cases.push_back({"LZH", "LHARC", flip(lzh, in_text(lzh)), "CRC error in b.txt"});
  const std::string stored = tools::ZipArchive({{.name = "A.TXT", .data = Text("a")},
                                                {.name = "B.TXT", .data = Text("b")},
                                                {.name = "C.TXT", .data = Text("c")}});
  cases.push_back({"ZIP stored", "PKUNZIP", flip(stored, in_text(stored)), "CRC error in b.txt"});
  for (const unsigned method : {8u, 1u}) {
    const std::string zip = tools::ZipArchive({{.name = "A.TXT", .data = Text("a"), .method = method},
                                               {.name = "B.TXT", .data = Text("b"), .method = method},
                                               {.name = "C.TXT", .data = Text("c"), .method = method}});
    cases.push_back({method == 8 ? "ZIP deflated" : "ZIP shrunk", "PKUNZIP", flip(zip, ZipDataOf(zip, "B.TXT") + 20),
                     method == 8 ? "b.txt is cut short or damaged" : "unzip: b.txt "});
  }
  const std::string arc = StoredArc({{.name = "A.TXT", .data = Text("a")},
                                     {.name = "B.TXT", .data = Text("b")},
                                     {.name = "C.TXT", .data = Text("c")}});
  cases.push_back({"ARC", "PKUNPAK", flip(arc, in_text(arc)), "nomarch: b.txt "});
  return cases;
}

// t: a line for each member, OK or FAILED with x's reason; the damaged member alone
// fails, the others are still tested, and the run ends with x's status for it.
TEST_F(InspectTest, TestReportsEachMemberAndNamesTheDamagedOne) {
  for (const Damaged& c : DamagedArchives()) {
    SCOPED_TRACE(c.label);
    const extractor::RunResult run = Run(c.archiver, c.bytes, {"t"});
    EXPECT_EQ(run.status, extractor::kDamaged);
    EXPECT_TRUE(run.messages.empty()) << testing::PrintToString(run.messages);
    ASSERT_EQ(run.lines.size(), 3u) << testing::PrintToString(run.lines);
    EXPECT_EQ(run.lines[0], "OK\ta.txt");
    EXPECT_EQ(run.lines[1].rfind("FAILED\tb.txt\t" + c.reason, 0), 0u) << run.lines[1];
    EXPECT_EQ(run.lines[2], "OK\tc.txt");
    // Selected away, the damaged member is not tested.
    const extractor::RunResult others = Run(c.archiver, c.bytes, {"-T"}, {"A.TXT", "c.*"});
    EXPECT_EQ(others.status, extractor::kOk);
    EXPECT_EQ(others.lines, (Lines{"OK\ta.txt", "OK\tc.txt"}));
  }
  // Whole archives of every kind pass, folders too.
  const std::string lzh = tools::LzhArchive(
      {{.name = "SUB\\", .data = "", .method = "-lhd-"}, {.name = "SUB\\A.TXT", .data = Text("a"), .level = 1}});
  const std::string zip = tools::ZipArchive({{.name = "SUB/", .data = "", .attributes = 0x10},
                                             {.name = "SUB/A.TXT", .data = Text("a"), .method = 1},
                                             {.name = "B.TXT", .data = Text("b"), .method = 8},
                                             {.name = "C.TXT", .data = Text("c"), .method = 6}});
  EXPECT_EQ(Run("LHA", lzh, {"t"}).lines, (Lines{"OK\tsub/", "OK\tsub/a.txt"}));
  const extractor::RunResult whole = Run("PKUNZIP", zip, {"/t"});
  EXPECT_EQ(whole.status, extractor::kOk) << testing::PrintToString(whole.lines);
  EXPECT_EQ(whole.lines, (Lines{"OK\tsub/", "OK\tsub/a.txt", "OK\tb.txt", "OK\tc.txt"}));
}

// An outside decoder that cannot be run fails each of its members with x's reason.
TEST_F(InspectTest, TestFailsTheMembersOfADecoderThatCannotRun) {
  const ScopedEnv path("PATH", (work_.path() / "no-tools").string());
  const extractor::RunResult run = Run("PKUNZIP",
                                       tools::ZipArchive({{.name = "A.TXT", .data = Text("a"), .method = 1},
                                                          {.name = "B.TXT", .data = Text("b"), .method = 8}}),
                                       {"t"});
  EXPECT_EQ(run.status, extractor::kDamaged);
  EXPECT_EQ(run.lines, (Lines{"FAILED\ta.txt\tunzip cannot be run (is it installed?)", "OK\tb.txt"}));
}

// d: what x would do with each member in the current folder, which it only reads.
TEST_F(InspectTest, DryRunSaysWhatExtractingWouldDoWithEachMember) {
  const std::string kNew = Text("new"), kSame = Text("same"), kOther = Text("other"), kMine = Text("OTHER");
  // What the current folder holds: a file of the same contents, one of others (of the
  // same size), a folder where a file would go, a file where a folder would, a link.
  ASSERT_TRUE(WriteHostFile(current_ / "same.txt", kSame));
  ASSERT_TRUE(WriteHostFile(current_ / "other.txt", kMine));
  fs::create_directories(current_ / "dir.txt");
  ASSERT_TRUE(WriteHostFile(current_ / "sub", "a file"));
  fs::create_symlink("/etc/passwd", current_ / "link.txt");
  struct Case {
    const char* label;
    const char* archiver;
    std::string bytes;
    Lines lines;  // the last one for sub/in.txt, where the archive has paths
  };
  const Lines lines = {"new\tnew.txt", "identical\tsame.txt", "kept\tother.txt",
                       "refused\tdir.txt\tdir.txt: is a folder in the target", "kept\tlink.txt"};
  const auto with_sub = [&](Lines more) {
    more.insert(more.begin(), lines.begin(), lines.end());
    return more;
  };
  const std::vector<std::pair<std::string, std::string>> members = {
      {"NEW.TXT", kNew}, {"SAME.TXT", kSame}, {"OTHER.TXT", kOther}, {"DIR.TXT", kNew}, {"LINK.TXT", kNew}};
  std::vector<tools::LzhMember> lzh;
  std::vector<tools::ZipMember> here, shrunk;
  std::vector<extractortest::ArcMember> arc;
  for (const auto& [name, data] : members) {
    lzh.push_back({.name = name, .data = data});
    here.push_back({.name = name, .data = data, .method = 8});
    shrunk.push_back({.name = name, .data = data, .method = 1});
    arc.push_back({.name = name, .data = data});
  }
  lzh.push_back({.name = "SUB\\IN.TXT", .data = kNew});
  here.push_back({.name = "SUB/IN.TXT", .data = kNew, .method = 8});
  shrunk.push_back({.name = "SUB/", .data = "", .attributes = 0x10});
  const Case cases[] = {
      {"LZH", "LHARC", tools::LzhArchive(lzh), with_sub({"refused\tsub/in.txt\tsub is a file in the target"})},
      {"ZIP deflated", "PKUNZIP", tools::ZipArchive(here),
       with_sub({"refused\tsub/in.txt\tsub is a file in the target"})},
      {"ZIP shrunk", "PKUNZIP", tools::ZipArchive(shrunk), with_sub({"refused\tsub/\tsub is a file in the target"})},
      {"ARC", "PKUNPAK", StoredArc(arc), lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const extractor::RunResult run = Run(c.archiver, c.bytes, {"d"});
    EXPECT_EQ(run.status, extractor::kOk) << testing::PrintToString(run.messages);
    EXPECT_EQ(run.lines, c.lines);
    // With MIRALOFT_OVERWRITE=1 the files x keeps are replaced.
    const ScopedEnv overwrite("MIRALOFT_OVERWRITE", "1");
    Lines replaced = c.lines;
    replaced[2] = "replaced\tother.txt";
    replaced[4] = "replaced\tlink.txt";
    EXPECT_EQ(Run(c.archiver, c.bytes, {"-D"}).lines, replaced);
  }
}

// d decodes as t does: a damaged member is FAILED with x's reason and x's status.
TEST_F(InspectTest, DryRunFailsTheDamagedMember) {
  ASSERT_TRUE(WriteHostFile(current_ / "a.txt", Text("a")));
  for (const Damaged& c : DamagedArchives()) {
    SCOPED_TRACE(c.label);
    const extractor::RunResult run = Run(c.archiver, c.bytes, {"/d"});
    EXPECT_EQ(run.status, extractor::kDamaged);
    ASSERT_EQ(run.lines.size(), 3u) << testing::PrintToString(run.lines);
    EXPECT_EQ(run.lines[0], "identical\ta.txt");
    EXPECT_EQ(run.lines[1].rfind("FAILED\tb.txt\t", 0), 0u) << run.lines[1];
    EXPECT_EQ(run.lines[2], "new\tc.txt");
  }
}

// Run as the command interpreter runs it: the lines alone on standard output, status
// 0; an unknown command letter is still refused.
TEST_F(InspectTest, TheArchiverWritesTheLinesToStandardOutput) {
  const fs::path archive = work_.path() / "B0000002.LZH";
  ASSERT_TRUE(WriteHostFile(archive, tools::LzhArchive({{.name = "A.TXT", .data = "abc"}})));
  const std::pair<const char*, const char*> commands[] = {
      {"l", "3\t1980-01-01 00:00:00\t-lh0-\ta.txt\n"}, {"t", "OK\ta.txt\n"}, {"d", "new\ta.txt\n"}};
  for (const auto& [command, output] : commands) {
    SCOPED_TRACE(command);
    const testsupport::ProgramResult run = RunArchiver("LHARC", {command, archive.string()}, current_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, output);
  }
  const testsupport::ProgramResult refused = RunArchiver("LHARC", {"a", archive.string()}, current_);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.output, "LHARC: unsupported command: a (x, e, l, t and d are)\n");
  EXPECT_TRUE(fs::is_empty(current_));
}

}  // namespace

// The bundled adapters, run as the command interpreter runs them: no shell, the
// extraction folder current, standard input from /dev/null.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileDigests;
using testsupport::FilesBelow;
using testsupport::ProgramResult;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteHostFile;
using testsupport::WriteHostProgram;

// The adapters are taken from the build tree by full path, so installed programs of the same names
// are not run instead.
const fs::path kAdapters = fs::path(MIRALOFT_BUILD_DIR) / "adapters";

// Expected digests in the form FilesBelow reports, so that a whole extracted tree, names and
// contents, can be compared with one equality test.
constexpr char kGpl2[] = "8177f97513213526df2cf6184d8ff986c675afb514d4e68a404010521b880643";
constexpr char kGpl2Gz[] = "5c423e9bdf915d23972369959f5a71bfbcc1d32d09fb8d7198755861d289966e";
constexpr char kLong[] = "1211b353951c19b6e69a28c1f7ed5bdf123015e6e22b5d3109135c76f8488188";
constexpr char kHello[] = "a948904f2f0f479b8f8197694b30184b0d2ed1c1cd2a1ec0fb85d299a192a447";

// What each fixture archive holds, by its name without extension.
const std::map<std::string, FileDigests> kFixtureContents = {
    {"lh0", {{"gpl-2.gz", kGpl2Gz}}},
    {"lz4", {{"gpl-2.gz", kGpl2Gz}}},
    {"lh1", {{"gpl-2", kGpl2}}},
    {"lz5", {{"gpl-2", kGpl2}}},
    {"lh5", {{"gpl-2", kGpl2}}},
    {"long", {{"long.txt", kLong}}},
    {"subdir", {{"subdir/subdir2/hello.txt", kHello}}},
};

// The same files, each in the top folder: what extracting while ignoring paths gives.
FileDigests Flattened(const FileDigests& files) {
  // "subdir/subdir2/hello.txt" becomes "hello.txt". Files with equal names in different folders
  // would collapse into one entry, so the sample trees must keep their file names distinct.
  FileDigests flat;
  for (const auto& [path, digest] : files) flat[fs::path(path).filename().string()] = digest;
  return flat;
}

ProgramResult RunAdapter(const std::string& adapter, std::vector<std::string> args,
                         const fs::path& cwd, const std::vector<std::string>& env = {}) {
  // The program's path becomes the first word. args is a copy, so callers can reuse their own list
  // for another run.
  args.insert(args.begin(), (kAdapters / adapter).string());
  return RunProgram(args, cwd, env);
}

// The first size bytes of source, as a new file.
void WriteTruncatedCopy(const fs::path& source, const fs::path& copy, uintmax_t size) {
  std::ifstream in(source, std::ios::binary);
  // A size of 0 is valid: nothing is read, the count matches and an empty file is written.
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // A fatal assertion leaves only this function, before any copy is written; it also requires the
  // function to return void.
  ASSERT_EQ(static_cast<uintmax_t>(in.gcount()), size);
  WriteHostFile(copy, bytes);
}

// Makes a ZIP (with a subfolder) and an ARC with Debian's zip and arc from a few files,
// as a DOS machine would have them. The LZH and LZS archives are the real MS-DOS ones
// of the fixture table: the tests that use them skip without it.
class AdapterTest : public testing::Test {
 protected:
  // Runs before each test, so every test has its own archives. When an assertion fails here, the
  // test body is not run.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kAdapters / "LHARC")) << "adapters not built in " << kAdapters;

    // 28893 bytes of text with much repetition, which gives the packers something to compress.
    std::string numbers;
    for (int i = 1; i <= 5000; ++i) numbers += std::to_string(i) + "\r\n";
    std::string noise;
    // A fixed seed gives the same bytes on every run. The unsigned arithmetic wraps at 32 bits,
    // and the shift takes bits from the upper half because the low bits of such a generator repeat
    // after short periods.
    for (uint32_t x = 12345, i = 0; i < 3000; ++i) {
      x = x * 1103515245 + 12345;
      noise += static_cast<char>(x >> 16);
    }
    const fs::path zip_source = work_.path() / "zipsrc";
    WriteHostFile(zip_source / "A.TXT", "hello\r\n");
    WriteHostFile(zip_source / "NUMS.TXT", numbers);
    WriteHostFile(zip_source / "RAND.BIN", noise);
    WriteHostFile(zip_source / "SUB" / "S.TXT", "below\r\n");
    // The expected digests come from the source files, not from the archive, so a packing error
    // would show up as a difference after extraction.
    zip_files_ = FilesBelow(zip_source);
    zip_ = work_.path() / "B0000001.ZIP";
    // Runs inside the source folder on ".", so members are stored with relative names such as
    // SUB/S.TXT. The -D switch leaves out entries for the folders themselves, and the archive lies
    // outside the folder being packed.
    const ProgramResult zip = RunProgram({"zip", "-q", "-r", "-D", zip_.string(), "."}, zip_source);
    ASSERT_EQ(zip.status, 0) << zip.output;

    arc_ = work_.path() / "B0000002.ARC";
    // SUB/S.TXT is not packed, so the expected files are the same for the extraction commands with
    // and without paths.
    const ProgramResult arc =
        RunProgram({"arc", "a", arc_.string(), "A.TXT", "NUMS.TXT", "RAND.BIN"}, zip_source);
    ASSERT_EQ(arc.status, 0) << arc.output;
    // Confirms that the archive has exactly this name, which the later tests pass on.
    ASSERT_TRUE(fs::is_regular_file(arc_)) << arc.output;
    // nomarch writes the names of an ARC in lower case.
    arc_files_ = {{"a.txt", zip_files_["A.TXT"]},
                  {"nums.txt", zip_files_["NUMS.TXT"]},
                  {"rand.bin", zip_files_["RAND.BIN"]}};
  }

  TempDir work_;
  fs::path zip_, arc_;
  FileDigests zip_files_, arc_files_;
};

TEST_F(AdapterTest, FixtureArchivesExtractToTheirChecksums) {
  REQUIRE_FIXTURE_ARCHIVES(kArchives);
  struct Case {
    const char* adapter;
    const char* command;
    std::vector<const char*> folders;
  };
  // LHA is run on the archives of all four folders, the other two adapters only on their own kind.
  // Its "e" command also covers the flattening of stored paths.
  const Case cases[] = {
      {"LHARC", "x", {"lharc113", "lha213", "lha255e"}},
      {"LARC", "x", {"larc333"}},
      {"LHA", "e", {"lharc113", "larc333", "lha213", "lha255e"}},
  };
  for (const Case& c : cases) {
    for (const char* folder : c.folders) {
      // An empty folder would make the loop below pass without testing anything; the count turns
      // that into a failure.
      int archives = 0;
      for (const auto& entry : fs::directory_iterator(kArchives / folder)) {
        SCOPED_TRACE(std::string(c.adapter) + " " + c.command + " " + entry.path().string());
        // The stem selects the expected contents: "lh5.lzh" is looked up as "lh5", whichever
        // folder it came from.
        const auto contents = kFixtureContents.find(entry.path().stem().string());
        ASSERT_NE(contents, kFixtureContents.end()) << "no checksums known for this fixture";
        // One side has to be a std::string: comparing two char pointers would compare addresses,
        // not text.
        const FileDigests expected =
            c.command == std::string("e") ? Flattened(contents->second) : contents->second;
        // A new folder for each archive, so that files left by one extraction cannot satisfy the
        // check of the next.
        TempDir out;
        const ProgramResult run =
            RunAdapter(c.adapter, {c.command, entry.path().string()}, out.path());
        EXPECT_EQ(run.status, 0) << run.output;
        // Comparing the whole map catches surplus files as well as missing or altered ones.
        EXPECT_EQ(FilesBelow(out.path()), expected) << run.output;
        ++archives;
      }
      EXPECT_GT(archives, 0) << "no archives in " << folder;
    }
  }
}

TEST_F(AdapterTest, ArchivesOfHostToolsExtractToTheSameBytes) {
  struct Case {
    const char* adapter;
    const char* command;
    const fs::path* archive;
    FileDigests expected;
  };
  // The ZIP holds SUB/S.TXT, so "-x" must give that path and "e" plain S.TXT. The ARC cases expect
  // the same files for both commands.
  const Case cases[] = {
      {"PKUNZIP", "-x", &zip_, zip_files_},
      {"PKUNZIP", "e", &zip_, Flattened(zip_files_)},
      {"PKUNPAK", "-x", &arc_, arc_files_},
      {"PKUNPAK", "/E", &arc_, arc_files_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " " + c.command);
    TempDir out;
    const ProgramResult run = RunAdapter(c.adapter, {c.command, c.archive->string()}, out.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(FilesBelow(out.path()), c.expected) << run.output;
  }
}

// Every spelling of the command and switches in DOS or Unix style, for the adapters
// whose archives keep paths.
TEST_F(AdapterTest, CommandWordsAndSwitches) {
  REQUIRE_FIXTURE_ARCHIVES(kArchives);
  struct Spelling {
    std::vector<std::string> words;
    bool keeps_paths;
  };
  // The empty list means an archive with no command word, which extracts with paths. "/m1", "-r"
  // and "/c" are switches that must not be taken for the command, whether they stand after it or
  // before it.
  const Spelling spellings[] = {
      {{"x"}, true},        {{"X"}, true},   {{"-x"}, true},
      {{"/X"}, true},       {{}, true},      {{"x", "/m1", "-r"}, true},
      {{"e"}, false},       {{"-E"}, false}, {{"/e"}, false},
      {{"/c", "E"}, false},
  };
  const FileDigests lzh_files = kFixtureContents.at("subdir");
  const struct {
    const char* adapter;
    fs::path archive;
    // A reference, so what it is bound to must outlive the table: here a local declared before it
    // and a member of the fixture.
    const FileDigests& files;
  } adapters[] = {
      {"LHA", kArchives / "lharc113" / "subdir.lzh", lzh_files},
      {"PKUNZIP", zip_, zip_files_},
  };
  for (const auto& a : adapters) {
    for (const Spelling& s : spellings) {
      std::vector<std::string> args = s.words;
      // The archive follows all the words; with an empty spelling it is the only argument.
      args.push_back(a.archive.string());
      SCOPED_TRACE(testing::PrintToString(args));
      TempDir out;
      const ProgramResult run = RunAdapter(a.adapter, args, out.path());
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(FilesBelow(out.path()), s.keeps_paths ? a.files : Flattened(a.files)) << run.output;
    }
  }
}

TEST_F(AdapterTest, ExtractsOnlyTheNamedMembers) {
  REQUIRE_FIXTURE_ARCHIVES(kArchives);
  struct Case {
    const char* adapter;
    fs::path archive;
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Upper-case DOS names match the lower-case names the tools write.
      {"PKUNPAK", arc_, {"NUMS.TXT"}, {"nums.txt"}},
      {"LHA", kArchives / "lharc113" / "long.lzh", {"LONG.TXT"}, {"long.txt"}},
      {"LHA", kArchives / "lharc113" / "long.lzh", {"OTHER.TXT"}, {}},
      // A switch among the names must not reach unzip, where -x would exclude NUMS.TXT.
      {"PKUNZIP", zip_, {"a.txt", "-x", "NUMS.TXT"}, {"A.TXT", "NUMS.TXT"}},
      {"PKUNZIP", zip_, {"SUB/*"}, {"SUB/S.TXT"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"x", c.archive.string()};
    args.insert(args.end(), c.names.begin(), c.names.end());
    SCOPED_TRACE(std::string(c.adapter) + " " + testing::PrintToString(args));
    TempDir out;
    const ProgramResult run = RunAdapter(c.adapter, args, out.path());
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> names;
    for (const auto& [path, digest] : FilesBelow(out.path())) names.push_back(path);
    // The comparison depends on order, so expected must list the names in the order in which
    // FilesBelow yields them.
    EXPECT_EQ(names, c.expected) << run.output;
  }
}

TEST_F(AdapterTest, DamagedArchiveFails) {
  REQUIRE_FIXTURE_ARCHIVES(kArchives);
  struct Case {
    const char* adapter;
    fs::path archive;
  };
  const Case cases[] = {
      {"LHARC", kArchives / "lharc113" / "lh1.lzh"},
      {"LARC", kArchives / "larc333" / "lz5.lzs"},
      {"LHA", kArchives / "lha213" / "subdir.lzh"},
      {"LHA", kArchives / "lha255e" / "lh5.lzh"},
      {"PKUNPAK", arc_},
      {"PKUNZIP", zip_},
  };
  for (const Case& c : cases) {
    // Taken from the intact archive, so the cuts scale with it: 1000 bytes give copies of 0, 24,
    // 500 and 999 bytes.
    const uintmax_t size = fs::file_size(c.archive);
    // Empty, cut inside the first member header, cut inside the data, and short of
    // the last byte (for LZH, the end mark).
    for (const uintmax_t cut : {uintmax_t{0}, uintmax_t{24}, size / 2, size - 1}) {
      SCOPED_TRACE(std::string(c.adapter) + " " + c.archive.string() + " cut to " +
                   std::to_string(cut));
      TempDir out;
      // The damaged copy keeps its file name and extension, and lies in a folder of its own below
      // the current one.
      const fs::path damaged = out.path() / "damaged" / c.archive.filename();
      WriteTruncatedCopy(c.archive, damaged, cut);
      const ProgramResult run = RunAdapter(c.adapter, {"x", damaged.string()}, out.path());
      // Only the status is checked: a tool may have written some members before it reached the
      // damage.
      EXPECT_NE(run.status, 0) << run.output;
    }
  }
}

TEST_F(AdapterTest, MissingArchiveOrCommandFails) {
  for (const char* adapter : {"LHARC", "LARC", "LHA", "PKUNPAK", "PKUNZIP"}) {
    // A missing file, no archive at all, a switch where the archive should be, a command other
    // than extraction, and a folder. Each must fail for all five adapters.
    const std::vector<std::vector<std::string>> command_lines = {
        {"x", (work_.path() / "B0000099.LZH").string()},
        {"x"},
        {"x", "/c"},
        {"a", zip_.string()},          // only extraction is supported
        {"x", work_.path().string()},  // a folder is no archive
    };
    for (const auto& args : command_lines) {
      SCOPED_TRACE(std::string(adapter) + " " + testing::PrintToString(args));
      TempDir out;
      const ProgramResult run = RunAdapter(adapter, args, out.path());
      EXPECT_NE(run.status, 0) << run.output;
      // The message has to name the adapter, so that the user can tell which program refused.
      EXPECT_NE(run.output.find(adapter), std::string::npos) << run.output;
      // The refusal must come before anything is written to the current folder.
      EXPECT_TRUE(FilesBelow(out.path()).empty());
    }
  }
}

TEST_F(AdapterTest, PassesOnTheStatusOfAFailingTool) {
  REQUIRE_FIXTURE_ARCHIVES(kArchives);
  const fs::path fake_bin = work_.path() / "bin";
  for (const char* tool : {"lha", "nomarch", "unzip"}) {
    // These scripts stand in for the real extraction tools. Status 7 instead of 1 lets the test
    // tell a status passed on from a general failure.
    WriteHostProgram(fake_bin / tool, "#!/bin/sh\nexit 7\n");
  }
  // The search goes from left to right, so the scripts are found before the real tools, while
  // everything else on the old path stays reachable.
  const std::string path = "PATH=" + fake_bin.string() + ":" + getenv("PATH");
  const struct {
    const char* adapter;
    fs::path archive;
  } cases[] = {
      {"LHARC", kArchives / "lharc113" / "lh1.lzh"},
      {"LARC", kArchives / "larc333" / "lz5.lzs"},
      {"LHA", kArchives / "lha213" / "lh5.lzh"},
      {"PKUNPAK", arc_},
      {"PKUNZIP", zip_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adapter);
    TempDir out;
    // The changed path is given to this run alone; the test process keeps its own.
    const ProgramResult run = RunAdapter(c.adapter, {"x", c.archive.string()}, out.path(), {path});
    EXPECT_EQ(run.status, 7) << run.output;
  }
}

// Shell syntax in a name is plain text: the extraction works and nothing is run.
TEST_F(AdapterTest, NamesAreNeverEvaluated) {
  REQUIRE_FIXTURE_ARCHIVES(kArchives);
  // Holds a command separator, both forms of command substitution, both quotes and a pipe. If a
  // shell evaluated it, a file such as X, Y or Z would appear in the current folder, and the
  // listing below would differ.
  const std::string hostile = "a;touch X $(touch Y) `touch Z` 'q\"|b";
  struct Case {
    const char* adapter;
    fs::path archive;
    const char* extension;
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  // The touch commands among the names match no member, so they must add nothing: neither an
  // extracted file nor one called W.
  const Case cases[] = {
      {"LHA", kArchives / "lharc113" / "lh1.lzh", ".lzh", {"GPL-2", "$(touch W)"}, {"gpl-2"}},
      {"PKUNPAK", arc_, ".arc", {"A.TXT", "`touch W`"}, {"a.txt"}},
      {"PKUNZIP", zip_, ".zip", {}, {"A.TXT", "NUMS.TXT", "RAND.BIN", "SUB/S.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    TempDir out;
    const std::string name = hostile + c.extension;
    // The archive lies in the output folder itself, so its own name belongs to the expected
    // listing.
    fs::copy_file(c.archive, out.path() / name);
    // The archive as a word of its own, relative to the current folder.
    std::vector<std::string> args = {"x", name};
    args.insert(args.end(), c.names.begin(), c.names.end());
    const ProgramResult run = RunAdapter(c.adapter, args, out.path());
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> expected = c.expected;
    expected.push_back(name);
    // The place of the archive's name varies: it sorts after "a.txt", since '.' comes before ';',
    // but before "gpl-2".
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found;
    for (const auto& [path, digest] : FilesBelow(out.path())) found.push_back(path);
    EXPECT_EQ(found, expected) << run.output;
  }
}

}  // namespace

namespace {

// No write may follow a symbolic link out of the folder being restored: a folder that
// holds one is refused, and so is an archive with a link member (DOS has neither).
TEST_F(AdapterTest, SymbolicLinksNeverLeadAWriteOut) {
  REQUIRE_FIXTURE_ARCHIVES(kArchives);
  // The target of every link in this test. It starts empty, so any file found in it was written
  // through a link.
  TempDir outside;
  const fs::path lzh = kArchives / "lharc113" / "subdir.lzh";
  const struct {
    const char* adapter;
    fs::path archive;
  } cases[] = {{"LHARC", lzh}, {"LARC", lzh}, {"LHA", lzh}, {"PKUNPAK", arc_}, {"PKUNZIP", zip_}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adapter);
    TempDir out;
    // Both spellings are needed: the LZH has members below subdir, the ZIP below SUB. The ARC has
    // no folders, yet PKUNPAK must refuse too, because the mere presence of a link is enough.
    fs::create_directory_symlink(outside.path(), out.path() / "subdir");
    fs::create_directory_symlink(outside.path(), out.path() / "SUB");
    EXPECT_NE(RunAdapter(c.adapter, {"x", c.archive.string()}, out.path()).status, 0);
    EXPECT_TRUE(fs::is_empty(outside.path()));
  }

  // The second half turns the case round: the output folder is clear and the link is a member of
  // the archive.
  const fs::path source = work_.path() / "linksrc";
  WriteHostFile(source / "A.TXT", "hello\r\n");
  fs::create_directory_symlink(outside.path(), source / "EVIL");
  const fs::path linked = work_.path() / "B0000003.ZIP";
  // With -y zip stores the link itself; without it, zip would follow the link and the archive
  // would hold no link member.
  ASSERT_EQ(RunProgram({"zip", "-q", "-y", linked.string(), "A.TXT", "EVIL"}, source).status, 0);
  TempDir out;
  EXPECT_NE(RunAdapter("PKUNZIP", {"-x", linked.string()}, out.path()).status, 0);
  // Not even A.TXT, an ordinary member, may appear: the archive is refused as a whole.
  EXPECT_TRUE(fs::is_empty(out.path()));
}

}  // namespace

// The real MS-DOS archives of the shared fixtures restore to their checksums through
// every archiver name that reads them (skipped, with the reason, where they are absent).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "extractor_fixture.h"
#include "support/file_tree.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileDigests;
using testsupport::FilesBelow;
using testsupport::TempDir;

// Runs the extractor on archives found one folder deep in the fixtures and compares the results
// with kContents, a table of paths and digests keyed by archive name without extension. The first
// test extracts each archive under three archiver names, the second lists and tests it, and the
// third spoils copies of five of them and expects failure. Every run gets a temporary folder as
// its current one, so what is found there came from that archive.
constexpr char kGpl2[] = "8177f97513213526df2cf6184d8ff986c675afb514d4e68a404010521b880643";
constexpr char kGpl2Gz[] = "5c423e9bdf915d23972369959f5a71bfbcc1d32d09fb8d7198755861d289966e";
constexpr char kLong[] = "1211b353951c19b6e69a28c1f7ed5bdf123015e6e22b5d3109135c76f8488188";
constexpr char kHello[] = "a948904f2f0f479b8f8197694b30184b0d2ed1c1cd2a1ec0fb85d299a192a447";

// What each fixture archive holds (shared/fixtures/README.md), by its name without
// extension.
const std::map<std::string, FileDigests> kContents = {
    {"lh0", {{"gpl-2.gz", kGpl2Gz}}},
    {"lz4", {{"gpl-2.gz", kGpl2Gz}}},
    {"lh1", {{"gpl-2", kGpl2}}},
    {"lz5", {{"gpl-2", kGpl2}}},
    {"lh5", {{"gpl-2", kGpl2}}},
    {"long", {{"long.txt", kLong}}},
    {"subdir", {{"subdir/subdir2/hello.txt", kHello}}},
};

// Keeps only the last part of each path, as e does: subdir/subdir2/hello.txt becomes hello.txt.
// Files with equal last parts would collapse into one entry, so an archive holding such a pair
// needs another expectation.
FileDigests Flattened(const FileDigests& files) {
  FileDigests flat;
  for (const auto& [path, digest] : files) flat[fs::path(path).filename().string()] = digest;
  return flat;
}

TEST(FixtureArchiveTest, EveryFixtureRestoresToItsChecksumsUnderEveryLzhName) {
  REQUIRE_FIXTURE_ARCHIVES(fixtures);
  int archives = 0;
  for (const auto& folder : fs::directory_iterator(fixtures)) {
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      // The stem drops folder and extension, so lh5.lzh from lha213 and from lha255e share the
      // entry lh5 and must hold the same files.
      const auto contents = kContents.find(entry.path().stem().string());
      // Stops the test before contents is dereferenced below; a new fixture needs an entry in
      // kContents first.
      ASSERT_NE(contents, kContents.end()) << "no checksums known for " << entry.path();
      ++archives;
      for (const char* archiver : {"LHARC", "LARC", "LHA"}) {
        for (const char* command : {"x", "e"}) {
          SCOPED_TRACE(std::string(archiver) + " " + command + " " + entry.path().string());
          TempDir out;
          const testsupport::ProgramResult run =
              extractortest::RunArchiver(archiver, {command, entry.path().string()}, out.path());
          EXPECT_EQ(run.status, 0) << run.output;
          // A successful extraction prints nothing at all, so a stray warning fails here even with
          // status 0.
          EXPECT_EQ(run.output, "");
          EXPECT_EQ(FilesBelow(out.path()),
                    command == std::string("e") ? Flattened(contents->second) : contents->second);
        }
      }
    }
  }
  // Guards against a loop that passes because it found few archives or none. Adding or removing a
  // fixture means changing this count.
  EXPECT_EQ(archives, 13);
}

// l names each fixture's files by the paths x restores them under, with the method of
// its name (lh5.lzh: -lh5-), and t finds every member whole.
TEST(FixtureArchiveTest, EveryFixtureListsAndTestsWhole) {
  REQUIRE_FIXTURE_ARCHIVES(fixtures);
  for (const auto& folder : fs::directory_iterator(fixtures)) {
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      SCOPED_TRACE(entry.path().string());
      const std::string stem = entry.path().stem().string();
      const auto contents = kContents.find(stem);
      ASSERT_NE(contents, kContents.end());
      TempDir out;
      const testsupport::ProgramResult list =
          extractortest::RunArchiver("LHA", {"l", entry.path().string()}, out.path());
      EXPECT_EQ(list.status, 0) << list.output;
      std::map<std::string, std::string> methods;  // of the files, by path
      // Takes one line per pass, up to its newline. Empty output leaves methods empty, and the
      // size check below then fails.
      for (size_t at = 0, end; (end = list.output.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = list.output.substr(at, end - at);
        // The path is the last tab-separated field and the method the one before it. For a line
        // ending in -lh5-, a tab and gpl-2, the two tabs are 6 apart, so the method is 6 - 1 = 5
        // characters. A line with no tab or one leaves method at npos.
        const size_t path = line.rfind('\t'), method = line.rfind('\t', path - 1);
        ASSERT_NE(method, std::string::npos) << line;
        // A path ending in a slash is a folder, which kContents does not record.
        if (line.back() != '/') methods[line.substr(path + 1)] = line.substr(method + 1, path - method - 1);
      }
      // Equal counts here and the presence of each path below together mean that the two sets of
      // paths are the same.
      ASSERT_EQ(methods.size(), contents->second.size()) << list.output;
      for (const auto& [path, digest] : contents->second) {
        EXPECT_TRUE(methods.contains(path)) << path;
        // Picks the stems that spell a method, such as lh0 or lz5; long and subdir say nothing
        // about theirs.
        if (stem.size() == 3 && stem[0] == 'l') {
          EXPECT_EQ(methods[path], "-" + stem + "-");
        }
      }
      const testsupport::ProgramResult test =
          extractortest::RunArchiver("LHARC", {"t", entry.path().string()}, out.path());
      EXPECT_EQ(test.status, 0) << test.output;
      for (const auto& [path, digest] : contents->second) {
        // The tab and newline pin the whole path, so a line for gpl-2.gz cannot pass for gpl-2.
        EXPECT_NE(test.output.find("OK\t" + path + "\n"), std::string::npos) << test.output;
      }
      EXPECT_EQ(test.output.find("FAILED"), std::string::npos) << test.output;
      EXPECT_TRUE(fs::is_empty(out.path()));
    }
  }
}

// The compressed fixtures with one byte of their data changed, or cut short: the
// decoder's output fails its CRC or length, and nothing of the member is left.
TEST(FixtureArchiveTest, DamagedCompressedDataFails) {
  REQUIRE_FIXTURE_ARCHIVES(archives);
  for (const fs::path& source :
       {archives / "lharc113" / "lh1.lzh", archives / "larc333" / "lz5.lzs", archives / "lha213" / "lh5.lzh",
        archives / "lha255e" / "lh5.lzh", archives / "lharc113" / "long.lzh"}) {
    const std::string bytes = testsupport::ReadHostFile(source);
    // Puts the middle byte at offset 100 or later, away from the start of the archive where the
    // first member header stands.
    ASSERT_GT(bytes.size(), 200u);
    std::string flipped = bytes;
    flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x55);
    const std::string cut = bytes.substr(0, bytes.size() / 2);
    // The cast gives both pointers one type, which the braced list needs; the address then tells
    // the cut copy from the flipped one in the trace.
    for (const std::string* damaged : {static_cast<const std::string*>(&flipped), &cut}) {
      SCOPED_TRACE(source.string() + (damaged == &cut ? " cut" : " flipped"));
      TempDir work;
      const fs::path archive = work.path() / "B0000001.LZH";
      ASSERT_TRUE(testsupport::WriteHostFile(archive, *damaged));
      TempDir out;
      const testsupport::ProgramResult run = extractortest::RunArchiver("LHARC", {"x", archive.string()}, out.path());
      EXPECT_EQ(run.status, 2) << run.output;
      // Only the prefix is compared, since the rest of the line depends on how the decoder fails.
      EXPECT_EQ(run.output.rfind("LHARC: B0000001.LZH: ", 0), 0u) << run.output;
      // The archive is in work, not in out, so even a partly written or temporary file would show
      // here.
      EXPECT_TRUE(fs::is_empty(out.path())) << run.output;
    }
  }
}

}  // namespace

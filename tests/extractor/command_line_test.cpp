// The extractor's command line under each archiver name, run as the command
// interpreter runs it: no shell, the extraction folder current, standard input from
// /dev/null. Archives made on the spot: LZH by our writer, ZIP and ARC by Debian's zip
// and arc.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/lzh_writer.h"
#include "common/zip_writer.h"
#include "support/file_tree.h"
#include "support/sha256.h"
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

const fs::path kAdapters = fs::path(MIRALOFT_BUILD_DIR) / "adapters";

// The same files, each in the top folder: what extracting while ignoring paths gives.
FileDigests Flattened(const FileDigests& files) {
  FileDigests flat;
  for (const auto& [path, digest] : files) flat[fs::path(path).filename().string()] = digest;
  return flat;
}

ProgramResult RunAdapter(const std::string& adapter, std::vector<std::string> args,
                         const fs::path& cwd, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), (kAdapters / adapter).string());
  return RunProgram(args, cwd, env);
}

// The first size bytes of source, as a new file.
void WriteTruncatedCopy(const fs::path& source, const fs::path& copy, uintmax_t size) {
  std::ifstream in(source, std::ios::binary);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  ASSERT_EQ(static_cast<uintmax_t>(in.gcount()), size);
  WriteHostFile(copy, bytes);
}

// Makes an LZH (with folders) by our writer, and a ZIP (with a subfolder) and an ARC
// with Debian's zip and arc from a few files, as a DOS machine would have them.
class ArchiverCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kAdapters / "LHARC")) << "extractor not built in " << kAdapters;
    lzh_ = work_.path() / "B0000005.LZH";
    ASSERT_TRUE(WriteHostFile(lzh_, tools::LzhArchive({{.name = "SUBDIR\\SUBDIR2\\HELLO.TXT",
                                                         .data = "Hello, world\n"},
                                                        {.name = "LONG.TXT", .data = "long\r\n"}})));
    lzh_files_ = {{"subdir/subdir2/hello.txt", testsupport::Sha256Hex("Hello, world\n")},
                  {"long.txt", testsupport::Sha256Hex("long\r\n")}};

    std::string numbers;
    for (int i = 1; i <= 5000; ++i) numbers += std::to_string(i) + "\r\n";
    std::string noise;
    for (uint32_t x = 12345, i = 0; i < 3000; ++i) {
      x = x * 1103515245 + 12345;
      noise += static_cast<char>(x >> 16);
    }
    const fs::path zip_source = work_.path() / "zipsrc";
    WriteHostFile(zip_source / "A.TXT", "hello\r\n");
    WriteHostFile(zip_source / "NUMS.TXT", numbers);
    WriteHostFile(zip_source / "RAND.BIN", noise);
    WriteHostFile(zip_source / "SUB" / "S.TXT", "below\r\n");
    zip_files_ = FilesBelow(zip_source);
    zip_ = work_.path() / "B0000001.ZIP";
    const ProgramResult zip = RunProgram({"zip", "-q", "-r", "-D", zip_.string(), "."}, zip_source);
    ASSERT_EQ(zip.status, 0) << zip.output;

    arc_ = work_.path() / "B0000002.ARC";
    const ProgramResult arc =
        RunProgram({"arc", "a", arc_.string(), "A.TXT", "NUMS.TXT", "RAND.BIN"}, zip_source);
    ASSERT_EQ(arc.status, 0) << arc.output;
    ASSERT_TRUE(fs::is_regular_file(arc_)) << arc.output;
    // nomarch writes the names of an ARC in lower case.
    arc_files_ = {{"a.txt", zip_files_["A.TXT"]},
                  {"nums.txt", zip_files_["NUMS.TXT"]},
                  {"rand.bin", zip_files_["RAND.BIN"]}};
  }

  TempDir work_;
  fs::path zip_, arc_, lzh_;
  FileDigests zip_files_, arc_files_, lzh_files_;
};

TEST_F(ArchiverCommandTest, ArchivesOfHostToolsExtractToTheSameBytes) {
  struct Case {
    const char* adapter;
    const char* command;
    const fs::path* archive;
    FileDigests expected;
  };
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
TEST_F(ArchiverCommandTest, CommandWordsAndSwitches) {
  struct Spelling {
    std::vector<std::string> words;
    bool keeps_paths;
  };
  const Spelling spellings[] = {
      {{"x"}, true},        {{"X"}, true},   {{"-x"}, true},
      {{"/X"}, true},       {{}, true},      {{"x", "/m1", "-r"}, true},
      {{"e"}, false},       {{"-E"}, false}, {{"/e"}, false},
      {{"/c", "E"}, false},
  };
  const struct {
    const char* adapter;
    fs::path archive;
    const FileDigests& files;
  } adapters[] = {
      {"LHA", lzh_, lzh_files_},
      {"PKUNZIP", zip_, zip_files_},
  };
  for (const auto& a : adapters) {
    for (const Spelling& s : spellings) {
      std::vector<std::string> args = s.words;
      args.push_back(a.archive.string());
      SCOPED_TRACE(testing::PrintToString(args));
      TempDir out;
      const ProgramResult run = RunAdapter(a.adapter, args, out.path());
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(FilesBelow(out.path()), s.keeps_paths ? a.files : Flattened(a.files)) << run.output;
    }
  }
}

TEST_F(ArchiverCommandTest, ExtractsOnlyTheNamedMembers) {
  struct Case {
    const char* adapter;
    fs::path archive;
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Upper-case DOS names match the lower-case names the tools write.
      {"PKUNPAK", arc_, {"NUMS.TXT"}, {"nums.txt"}},
      {"LHA", lzh_, {"LONG.TXT"}, {"long.txt"}},
      {"LHA", lzh_, {"OTHER.TXT"}, {}},
      {"LHARC", lzh_, {"SUBDIR\\*"}, {"subdir/subdir2/hello.txt"}},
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
    EXPECT_EQ(names, c.expected) << run.output;
  }
}

TEST_F(ArchiverCommandTest, DamagedArchiveFails) {
  struct Case {
    const char* adapter;
    fs::path archive;
  };
  const Case cases[] = {
      {"LHARC", lzh_},
      {"PKUNPAK", arc_},
      {"PKUNZIP", zip_},
  };
  for (const Case& c : cases) {
    const uintmax_t size = fs::file_size(c.archive);
    // What the whole archive restores: an LZH or ARC cut short keeps the members
    // before the cut, each whole.
    TempDir whole;
    ASSERT_EQ(RunAdapter(c.adapter, {"x", c.archive.string()}, whole.path()).status, 0);
    const testsupport::FileDigests restored = FilesBelow(whole.path());
    // Empty, cut inside the first member header, cut inside the data, and short of
    // the last byte (for LZH, the end mark).
    for (const uintmax_t cut : {uintmax_t{0}, uintmax_t{24}, size / 2, size - 1}) {
      SCOPED_TRACE(std::string(c.adapter) + " " + c.archive.string() + " cut to " +
                   std::to_string(cut));
      TempDir out;
      const fs::path damaged = out.path() / "damaged" / c.archive.filename();
      WriteTruncatedCopy(c.archive, damaged, cut);
      const ProgramResult run = RunAdapter(c.adapter, {"x", damaged.string()}, out.path());
      EXPECT_EQ(run.status, 2) << run.output;
      EXPECT_EQ(run.output.rfind(std::string(c.adapter) + ": " + c.archive.filename().string() + ": ", 0), 0u)
          << run.output;
      // Nothing but the damaged archive itself and, from an LZH or ARC, whole members:
      // no other member, no temporary file.
      testsupport::FileDigests left = FilesBelow(out.path());
      EXPECT_EQ(left.erase("damaged/" + c.archive.filename().string()), 1u);
      for (const auto& [path, digest] : left) {
        EXPECT_NE(std::string(c.adapter), "PKUNZIP") << path;
        EXPECT_TRUE(restored.contains(path) && restored.at(path) == digest) << path;
      }
      if (cut == size - 1 && std::string(c.adapter) != "PKUNZIP") {
        EXPECT_EQ(left, restored) << run.output;
      }
    }
  }
}

TEST_F(ArchiverCommandTest, MissingArchiveOrCommandFails) {
  for (const char* adapter : {"LHARC", "LARC", "LHA", "PKUNPAK", "PKUNZIP"}) {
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
      EXPECT_NE(run.output.find(adapter), std::string::npos) << run.output;
      EXPECT_TRUE(FilesBelow(out.path()).empty());
    }
  }
}

// A decoder that fails fails the directory with its own line, our plain names put back
// to the members' names; one that is missing or cannot be run says so. (unzip decodes a
// shrunk member.)
TEST_F(ArchiverCommandTest, AFailingDecoderFailsWithItsLine) {
  const fs::path shrunk = work_.path() / "B0000003.ZIP";
  ASSERT_TRUE(WriteHostFile(shrunk, tools::ZipArchive({{.name = "A.TXT", .data = "hello\r\n", .method = 1}})));
  const fs::path fake_bin = work_.path() / "bin";
  for (const char* tool : {"nomarch", "unzip"}) {
    WriteHostProgram(fake_bin / tool, "#!/bin/sh\necho \"F0000001: write error (disk full?)\"\nexit 7\n");
  }
  const fs::path empty_bin = work_.path() / "empty";
  fs::create_directories(empty_bin);
  // Found, but not a program: exec's own reason, not a guess.
  const fs::path plain_bin = work_.path() / "plain";
  for (const char* tool : {"nomarch", "unzip"}) WriteHostFile(plain_bin / tool, "not a program\n");
  const std::string denied = std::strerror(EACCES);
  const struct {
    const char* adapter;
    fs::path archive;
    fs::path bin;
    std::string line;
  } cases[] = {
      {"PKUNPAK", arc_, fake_bin, "PKUNPAK: B0000002.ARC: nomarch: a.txt: write error (disk full?)"},
      {"PKUNZIP", shrunk, fake_bin, "PKUNZIP: B0000003.ZIP: unzip: a.txt: write error (disk full?)"},
      {"PKUNPAK", arc_, empty_bin, "PKUNPAK: B0000002.ARC: nomarch cannot be run (is it installed?)"},
      {"PKUNZIP", shrunk, empty_bin, "PKUNZIP: B0000003.ZIP: unzip cannot be run (is it installed?)"},
      {"PKUNPAK", arc_, plain_bin, "PKUNPAK: B0000002.ARC: nomarch cannot be run: " + denied},
      {"PKUNZIP", shrunk, plain_bin, "PKUNZIP: B0000003.ZIP: unzip cannot be run: " + denied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir out;
    const ProgramResult run =
        RunAdapter(c.adapter, {"x", c.archive.string()}, out.path(), {"PATH=" + c.bin.string()});
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_EQ(run.output, c.line + "\n");
    EXPECT_TRUE(fs::is_empty(out.path())) << "the staging folder is removed";
  }
}

// Shell syntax in a name is plain text: the extraction works and nothing is run.
TEST_F(ArchiverCommandTest, NamesAreNeverEvaluated) {
  const std::string hostile = "a;touch X $(touch Y) `touch Z` 'q\"|b";
  struct Case {
    const char* adapter;
    fs::path archive;
    const char* extension;
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"LHA", lzh_, ".lzh", {"LONG.TXT", "$(touch W)"}, {"long.txt"}},
      {"PKUNPAK", arc_, ".arc", {"A.TXT", "`touch W`"}, {"a.txt"}},
      {"PKUNZIP", zip_, ".zip", {}, {"A.TXT", "NUMS.TXT", "RAND.BIN", "SUB/S.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    TempDir out;
    const std::string name = hostile + c.extension;
    fs::copy_file(c.archive, out.path() / name);
    // The archive as a word of its own, relative to the current folder.
    std::vector<std::string> args = {"x", name};
    args.insert(args.end(), c.names.begin(), c.names.end());
    const ProgramResult run = RunAdapter(c.adapter, args, out.path());
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> expected = c.expected;
    expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found;
    for (const auto& [path, digest] : FilesBelow(out.path())) found.push_back(path);
    EXPECT_EQ(found, expected) << run.output;
  }
}

}  // namespace

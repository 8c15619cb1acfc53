// The inspections as a script runs them: no terminal (TERM unset, standard input
// /dev/null, the outputs to files), nothing written anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/disk_image_writer.h"
#include "support/fat_images.h"
#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// Every file and folder below root with its size and modification time, but out, err and
// tmp (the private folder's base, whose time a folder made and removed in it changes).
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> seen;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (name == "out" || name == "err" || name == "tmp") continue;  // tmp: checked empty by itself
    const auto time = fs::last_write_time(e.path()).time_since_epoch().count();
    seen[e.path().string()] =
        (e.is_regular_file() ? std::to_string(e.file_size()) : "dir") + "@" + std::to_string(time);
  }
  return seen;
}

struct Outcome {
  int status;
  std::string out, err;
};

class InspectRun : public testing::Test {
 protected:
  // Three images in one glob drive: ONE on disk 1, BIG split over all three.
  void SetUp() override {
    for (const char* f : {"/A", "/config", "/state"}) fs::create_directories(d + f);
    WriteHostFile(d + "/src/ONE/MEMO.TXT", "memo\r\n");
    std::string noise(900000, '\0');
    uint32_t seed = 5;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    WriteHostFile(d + "/src/BIG/NOISE.BIN", noise);
    WriteHostFile(d + "/set.txt", "disk 1\ndir C:\\DOC\\ONE zip src/ONE\ndir C:\\BIG zip src/BIG split=400000\n");
    const auto made = testsupport::RunProgram(
        {std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", "--images=hdm,fdi,d88", d + "/set", d + "/set.txt"}, d);
    ASSERT_EQ(made.status, 0) << made.output;
  }
  Outcome Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    env.push_back("HOME=" + d);
    env.push_back("XDG_STATE_HOME=" + d + "/state");
    const std::string line = "unset TERM; " +
                             testsupport::ProgramLine({.cwd = d + "/A",
                                                       .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/set/DISK*",
                                                       .config_home = d + "/config",
                                                       .env = env},
                                                      args) +
                             " </dev/null >" + testsupport::ShellQuote(d + "/out") + " 2>" +
                             testsupport::ShellQuote(d + "/err");
    const auto ran = testsupport::RunProgram({"sh", "-c", line}, d);
    return {ran.status, ReadHostFile(d + "/out"), ReadHostFile(d + "/err")};
  }

  testsupport::TempDir temp;
  const std::string d = temp.path().string();
};

TEST_F(InspectRun, ListNamesEveryDirectoryAndPartAndWritesNothing) {
  const auto before = Snapshot(d);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--list", "B:"}, {"--list", "B:", "A:"}}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("disk 1  B: " + d +
                         "/set/DISK001.hdm  INDEX001.TXT\n"
                         "  C:\\DOC\\ONE -> A:\\DOC\\ONE\\  B0000001.ZIP, "),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("  C:\\BIG -> A:\\BIG\\  B0000002.ZIP, split: 3 parts, "), std::string::npos) << o.out;
    for (const char* part : {"B0000002.001  400000 bytes on disk 1 (DISK001.hdm)\n",
                             "B0000002.002  400000 bytes on DISK002.fdi\n", "B0000002.003  "})
      EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
    EXPECT_EQ(o.err, "");
  }
  EXPECT_EQ(Snapshot(d), before);  // no restore folder, log, option file or work file

  fs::remove(d + "/set/DISK002.fdi");
  const Outcome o = Run({"--list", "B:"});
  EXPECT_EQ(o.status, 2) << o.out << o.err;
  EXPECT_NE(o.out.find("C:\\BIG (B0000002.ZIP): the part B0000002.002 is on no disk in view\n"), std::string::npos)
      << o.out;
}

TEST_F(InspectRun, JsonParsesAndCarriesTheSameDirectories) {
  const Outcome o = Run({"--list", "--json", "B:"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  WriteHostFile(d + "/list.json", o.out);
  const auto parsed = testsupport::RunProgram(
      {"python3", "-c",
       "import json,sys; j=json.load(open(sys.argv[1])); "
       "print(' '.join(x['recorded']+'='+x['target']+':'+str(len(x['pieces'])) for k in j['disks'] for x in "
       "k['directories']), j['totals']['problems'])",
       d + "/list.json"},
      d);
  ASSERT_EQ(parsed.status, 0) << parsed.output << o.out;
  EXPECT_EQ(parsed.output, "C:\\DOC\\ONE=A:\\DOC\\ONE\\:1 C:\\BIG=A:\\BIG\\:3 0\n");
}

// The set as folders, one ZIP member damaged on disk 1, then as images: --test names
// that directory and member, the others OK, and leaves nothing behind (its private
// folder, in TMPDIR here, is gone).
TEST_F(InspectRun, TestNamesTheDamagedMemberAndLeavesNothing) {
  fs::remove_all(d + "/set");
  const auto made =
      testsupport::RunProgram({std::string(MIRALOFT_BUILD_DIR) + "/mkdiskset", d + "/folders", d + "/set.txt"}, d);
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string zip = d + "/folders/DISK001/B0000001.ZIP";
  std::string bytes = ReadHostFile(zip);
  const size_t data = bytes.find("MEMO.TXT") + 8;  // the local header's name, then the data
  ASSERT_LT(data, bytes.size());
  bytes[data] = static_cast<char>(bytes[data] ^ 0x55);
  WriteHostFile(zip, bytes);
  fs::create_directories(d + "/set");
  for (const char* disk : {"DISK001", "DISK002", "DISK003"})
    ASSERT_TRUE(testsupport::WriteBytes(d + "/set/" + disk + ".hdm",
                                        testsupport::FolderImage(d + "/folders/" + disk, tools::kPc98TwoHd)));
  fs::create_directories(d + "/tmp");
  const auto before = Snapshot(d);
  const Outcome o = Run({"--test", "B:"}, {"TMPDIR=" + d + "/tmp", "XDG_RUNTIME_DIR="});
  EXPECT_EQ(o.status, 2) << o.out << o.err;
  EXPECT_NE(o.out.find("  FAILED  C:\\DOC\\ONE -> A:\\DOC\\ONE\\  B0000001.ZIP"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("    FAILED  MEMO.TXT: CRC error"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  OK      C:\\BIG -> A:\\BIG\\  B0000002.ZIP, split: 3 parts"), std::string::npos) << o.out;
  EXPECT_EQ(Snapshot(d), before);
  EXPECT_TRUE(fs::is_empty(d + "/tmp"));
}

// A dry run into a restore folder that holds a file of other contents at one target
// names it as kept, the rest as new, and the folders that would be made.
TEST_F(InspectRun, DryRunNamesTheFileThatWouldBeKept) {
  WriteHostFile(d + "/A/DOC/ONE/MEMO.TXT", "mine\r\n");
  const auto before = Snapshot(d);
  const Outcome o = Run({"--dry-run", "B:", "A:"});
  EXPECT_EQ(o.status, 2) << o.out << o.err;
  EXPECT_NE(o.out.find("    kept       " + d + "/A/DOC/ONE/MEMO.TXT"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("    make folder  " + d + "/A/BIG\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("    new        " + d + "/A/BIG/NOISE.BIN"), std::string::npos) << o.out;
  EXPECT_EQ(ReadHostFile(d + "/A/DOC/ONE/MEMO.TXT"), "mine\r\n");
  EXPECT_EQ(Snapshot(d), before);

  const Outcome json = Run({"--dry-run", "--json", "--overwrite", "B:", "A:"});
  EXPECT_EQ(json.status, 0) << json.out << json.err;
  EXPECT_NE(json.out.find("{\"path\":\"MEMO.TXT\",\"action\":\"replaced\""), std::string::npos) << json.out;
}

// Mistakes in the arguments of an inspection are errors of use.
TEST_F(InspectRun, MistakesOfUseEndWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--list"}, "needs drive arguments"},
      {{"--list", "--test", "B:"}, "go one at a time"},
      {{"--json", "B:", "A:"}, "--json goes with"},
      {{"--members", "--dry-run", "B:", "A:"}, "--members goes with --list"},
      {{"--list", "Q:"}, "Q: is not in the drive map"},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1) << c.message << "\n" << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace

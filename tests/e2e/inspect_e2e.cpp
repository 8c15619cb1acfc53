// The inspections as a script runs them: no terminal (TERM unset, standard input
// /dev/null, the outputs to files), nothing written anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// Every file and folder below root with its size and modification time, but out and err.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> seen;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (name == "out" || name == "err") continue;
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
  Outcome Run(const std::vector<std::string>& args) {
    const std::string line = "unset TERM; " +
                             testsupport::ProgramLine({.cwd = d + "/A",
                                                       .drives = "A=fixed:" + d + "/A;B=floppy:" + d + "/set/DISK*",
                                                       .config_home = d + "/config",
                                                       .env = {"HOME=" + d, "XDG_STATE_HOME=" + d + "/state"}},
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

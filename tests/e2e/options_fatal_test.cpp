// The command line and the option file, run as the program in a terminal (a tmux pane):
// every error ends with its message on standard output and exit status 1, and the
// terminal's modes are as they were before the program started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/drive_sandbox.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"
#include "support/run_program.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::TempDir;
using testsupport::U8;
using testsupport::WriteHostFile;

// Single-quoted for sh.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Outcome {
  int status = -1;
  std::string screen;  // the pane's text after the program ended
  std::string modes_before;
  std::string modes_after;
};

// A home for the program: drives A: (fixed, the start drive), B: and C: (floppies) and
// Z: ($XDG_CONFIG_HOME/miraloft) in a temporary folder, and a tmux server of its own.
class ProgramInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::RunProgram({"tmux", "-V"}, home_.path()).status != 0) GTEST_SKIP() << "tmux is not installed";
    for (char c : {'A', 'B', 'C'}) fs::create_directories(Folder(c));
    fs::create_directories(home_.path().string() + "/config/miraloft");
  }
  void TearDown() override { Tmux({"kill-server"}); }

  std::string Folder(char letter) const { return home_.path().string() + "/" + letter; }
  std::string OptionFile() const { return home_.path().string() + "/config/miraloft/MIRALOFT.OPT"; }

  testsupport::ProgramResult Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-u", "-f", "/dev/null", "-S", home_.path().string() + "/tmux.sock"});
    return testsupport::RunProgram(args, home_.path(), {"LC_ALL=C.UTF-8"}, 20);
  }

  // Runs the program with args (UTF-8) in an 80 x 25 pane and waits for it to end.
  Outcome Start(const std::vector<std::string>& args) {
    const std::string d = home_.path();
    for (const char* f : {"/status", "/before", "/after"}) fs::remove(d + f);
    std::string command = Quoted(MIRALOFT_BINARY);
    for (const std::string& a : args) command += " " + Quoted(a);
    WriteHostFile(d + "/run.sh",
                  "unset MIRALOFT MIRALOFT_PATH\n"
                  "export LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME=" + Quoted(d) + " XDG_CONFIG_HOME=" +
                      Quoted(d + "/config") + " MIRALOFT_DRIVES=" +
                      Quoted("A=fixed:" + Folder('A') + ";B=floppy:" + Folder('B') + ";C=floppy:" + Folder('C')) +
                      "\n"
                      "cd " + Quoted(Folder('A')) + "\n"
                      "stty -g > ../before\n" +
                      command +
                      "\n"
                      "echo $? > ../status.new\n"
                      "stty -g > ../after\n"
                      "mv ../status.new ../status\n"
                      "exec sleep 60\n");
    Outcome o;
    Tmux({"kill-server"});
    const auto started = Tmux({"new-session", "-d", "-x", "80", "-y", "25", "sh " + Quoted(d + "/run.sh")});
    if (started.status != 0) {
      ADD_FAILURE() << "tmux did not start: " << started.output;
      return o;
    }
    const std::time_t deadline = std::time(nullptr) + 20;
    while (!fs::exists(d + "/status")) {
      if (std::time(nullptr) > deadline) {
        ADD_FAILURE() << "the program did not end; the pane shows:\n" << Tmux({"capture-pane", "-p"}).output;
        return o;
      }
      ::usleep(20000);
    }
    o.status = std::stoi(ReadHostFile(d + "/status"));
    o.screen = Tmux({"capture-pane", "-p"}).output;
    o.modes_before = ReadHostFile(d + "/before");
    o.modes_after = ReadHostFile(d + "/after");
    Tmux({"kill-server"});
    return o;
  }

  void ExpectFatal(const Outcome& o, const std::u8string& message) {
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(("\n" + o.screen).find("\n" + U8(message) + "\n"), std::string::npos) << o.screen;  // a line of its own
    EXPECT_FALSE(o.modes_before.empty());
    EXPECT_EQ(o.modes_after, o.modes_before);
  }

  TempDir home_;
};

TEST_F(ProgramInTerminal, ErrorsOnTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::u8string message;
  } cases[] = {
      {{"-A"}, u8"アーカイバの指定が違います。"},
      {{"/o"}, u8"オプションファイルの指定が違います。"},
      {{"-r"}, u8"ＲＩディレクトリの指定が違います。"},
      {{"-W", "B:", "A:"}, u8"ワークドライブの指定が違います。"},
      {{"A:", "B:", "C:", "D:", "E:", "F:"}, u8"ドライブの指定が多過ぎます。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    ExpectFatal(Start(c.args), c.message);
  }
}

TEST_F(ProgramInTerminal, ErrorsInTheOptionFile) {
  struct Case {
    std::string file;
    std::u8string message;
  } cases[] = {
      {"-h\r\n-a\r\n", u8"アーカイバの指定が違います。"},
      {"-R\r\n", u8"ＲＩディレクトリの指定が違います。"},
      {"-w", u8"ワークドライブの指定が違います。"},
      {"A:\r\nB:\r\nC:\r\nD:\r\nE:\r\nF:\r\n", u8"ドライブの指定が多過ぎます。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteHostFile(OptionFile(), c.file);  // Z:\MIRALOFT.OPT, beside the program
    ExpectFatal(Start({"B:", "A:"}), c.message);
  }
}

}  // namespace

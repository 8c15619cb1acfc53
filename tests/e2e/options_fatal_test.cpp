// The command line and the option file, run as the program in a terminal (a tmux pane):
// every error ends with its message on standard output and exit status 1, and the
// terminal's modes are as they were before the program started.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

using testsupport::Tmux;
using testsupport::U8;
using testsupport::WriteHostFile;

struct Outcome {
  int status = -1;
  std::string screen;  // the pane's text after the program ended
  std::string modes_before;
  std::string modes_after;
};

// The program in a tmux pane of its own, on drives A: (fixed, the start drive), B: and
// C: (floppies) and Z: ($XDG_CONFIG_HOME/miraloft) in the pane's folder.
class ProgramInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  }

  // Runs the program with args (UTF-8) in an 80 x 25 pane, with option_file as
  // Z:\MIRALOFT.OPT, beside the program, where there is one, and waits for it to end.
  Outcome Start(const std::vector<std::string>& args, const std::optional<std::string>& option_file = std::nullopt) {
    Outcome o;
    Tmux tmux;
    if (option_file) WriteHostFile(tmux.Dir() + "/config/miraloft/MIRALOFT.OPT", *option_file);
    if (!tmux.StartProgram(args)) {
      ADD_FAILURE() << "tmux did not start";
      return o;
    }
    o.status = tmux.WaitForExit(20000);
    if (o.status == -1) {
      ADD_FAILURE() << "the program did not end; the pane shows:\n" << tmux.Capture();
      return o;
    }
    o.screen = tmux.Capture();
    o.modes_before = tmux.ModesBefore();
    o.modes_after = tmux.ModesAfter();
    return o;
  }

  void ExpectFatal(const Outcome& o, const std::u8string& message) {
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(("\n" + o.screen).find("\n" + U8(message) + "\n"), std::string::npos) << o.screen;  // a line of its own
    EXPECT_FALSE(o.modes_before.empty());
    EXPECT_EQ(o.modes_after, o.modes_before);
  }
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
    ExpectFatal(Start({"B:", "A:"}, c.file), c.message);
  }
}

}  // namespace

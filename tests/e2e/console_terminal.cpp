// The terminal backend on a real terminal (tmux): what it draws, the keys it delivers,
// and the terminal given back as found on every way out.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "support/utf8.h"

namespace {

using testsupport::DisplayWidth;
using testsupport::ReadHostFile;
using testsupport::ReverseAt;
using testsupport::ShellQuote;
using testsupport::Tmux;
using testsupport::U8;

class ConsoleTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_FAIL() << "tmux is needed (tools/install-deps installs it)";
  }

  // Runs the demo program in the pane between two records of the terminal's modes;
  // waits until it has drawn its screen.
  // env: NAME=value settings for the demo ("LC_ALL=C").
  static void StartDemo(Tmux& tmux, int width = 80, int height = 25, bool wait = true, const std::string& env = "") {
    ASSERT_TRUE(tmux.StartShell((env.empty() ? "" : "env " + env + " ") + ShellQuote(MIRALOFT_DRIVER_DIR "/console_demo") +
                                    " " + ShellQuote(tmux.Dir() + "/pid"),
                                width, height));
    if (wait) {
      ASSERT_TRUE(tmux.WaitForText("keys:")) << tmux.Capture();
    }
  }

  // Waits for the program to end and checks the terminal's modes are as they were.
  // screen_gone: whether to check that the program's screen is gone too (not after a
  // resize: tmux then muddles the normal screen it saved).
  static void ExpectEndWithModesKept(Tmux& tmux, int status, bool screen_gone = true) {
    ASSERT_EQ(tmux.WaitForExit(), status) << tmux.Capture();
    const std::string before = tmux.ModesBefore();
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(tmux.ModesAfter(), before);
    // The program's screen is gone: the terminal shows what it showed before.
    if (screen_gone) {
      EXPECT_EQ(tmux.Capture().find("keys:"), std::string::npos) << tmux.Capture();
    }
  }

  static int DemoPid(Tmux& tmux) { return std::stoi(ReadHostFile(tmux.Dir() + "/pid")); }

  std::string KeysLine() {
    for (const std::string& line : tmux.Lines())
      if (line.rfind("keys:", 0) == 0) return line;
    return "";
  }

  Tmux tmux;
};

TEST_F(ConsoleTerminal, DoubleByteCharactersTakeTwoCellsAndFramesLineUp) {
  StartDemo(tmux);
  const std::vector<std::string> lines = tmux.Lines();
  ASSERT_GE(lines.size(), 9u);
  // The frame's right side is in column 13 on every row, whether its characters are
  // drawn one cell wide (box drawing, ×, °: padded) or two (kanji, full-width letters).
  const std::string sides[] = {U8(u8"┐"), U8(u8"│"), U8(u8"│"), U8(u8"┘")};
  for (int i = 0; i < 4; ++i) {
    const std::string& line = lines[2 + i];
    const size_t side = line.rfind(sides[i]);
    ASSERT_NE(side, std::string::npos) << line;
    EXPECT_EQ(DisplayWidth(line.substr(0, side)), 12) << line;
  }
  EXPECT_EQ(lines[7], U8(u8"ＡＢ|"));
  EXPECT_EQ(lines[8], "    |");
}

TEST_F(ConsoleTerminal, ReverseVideoAndFunctionKeyLabels) {
  StartDemo(tmux);
  const std::vector<std::string> lines = tmux.Lines(true);
  ASSERT_GE(lines.size(), 25u);
  EXPECT_TRUE(ReverseAt(lines[0], U8(u8"反転表示"))) << lines[0];
  // Console colour 6 (attribute 14) is yellow, ANSI colour 3; white is the terminal's
  // default colour.
  const size_t title = lines[0].find(U8(u8"反転表示"));
  ASSERT_NE(title, std::string::npos);
  EXPECT_NE(lines[0].rfind("33m", title), std::string::npos) << lines[0];
  EXPECT_EQ(lines[7].find("37m"), std::string::npos) << lines[7];
  EXPECT_FALSE(ReverseAt(lines[7], U8(u8"ＡＢ"))) << lines[7];
  EXPECT_TRUE(ReverseAt(lines[24], U8(u8"f･1"))) << lines[24];
  EXPECT_TRUE(ReverseAt(lines[24], U8(u8"f･10"))) << lines[24];
  // Hidden, the row shows the screen's own (blank) row 25.
  tmux.SendKeys({"h"});
  const std::string label = U8(u8"f･1");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string& s) { return s.find(label) == std::string::npos; }))
      << tmux.Capture();
}

TEST_F(ConsoleTerminal, KeysArriveAsTheProgramTakesThem) {
  StartDemo(tmux);
  tmux.SendKeys({"Up", "Left", "Right", "Down"});
  ASSERT_TRUE(tmux.WaitForText("keys: 38 34 36 32")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("keys: 38 34 36 32 1B")) << tmux.Capture();
  tmux.SendText(U8(u8"あ"));
  ASSERT_TRUE(tmux.WaitForText("1B 82 A0")) << tmux.Capture();
  // Keys that send escape sequences the program has no use for deliver nothing.
  tmux.SendKeys({"F1", "Home", "PPage", "F12", "M-x", "BSpace", "Enter", "x"});
  ASSERT_TRUE(tmux.WaitForText(" 78")) << tmux.Capture();
  EXPECT_EQ(KeysLine(), "keys: 38 34 36 32 1B 82 A0 08 0D 78");
}

// Where ESC is taken at once, a cursor key's sequence, which arrives whole, is still
// one key and not an ESC followed by its letters.
TEST_F(ConsoleTerminal, KeysArriveWholeWhereEscapeIsTakenAtOnce) {
  StartDemo(tmux);
  tmux.SendKeys({"a"});
  ASSERT_TRUE(tmux.WaitForText("keys: 61")) << tmux.Capture();
  tmux.SendKeys({"Up", "Escape", "Down", "F1", "x"});
  ASSERT_TRUE(tmux.WaitForText(" 78")) << tmux.Capture();
  EXPECT_EQ(KeysLine(), "keys: 61 38 1B 32 78");
}

TEST_F(ConsoleTerminal, CtrlCRaisesTheBreakAndLeavesNoMark) {
  StartDemo(tmux);
  // The demo shows the count when its next key comes.
  tmux.SendKeys({"C-c", "x"});
  ASSERT_TRUE(tmux.WaitForText(" 78")) << tmux.Capture();
  EXPECT_EQ(KeysLine(), "keys: 78");
  EXPECT_NE(tmux.Capture().find("breaks=1"), std::string::npos) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("^C"), std::string::npos);
}

TEST_F(ConsoleTerminal, ReleasedTerminalIsTakenBackWhole) {
  StartDemo(tmux);
  tmux.SendKeys({"r"});
  ASSERT_TRUE(tmux.WaitForText(" 72")) << tmux.Capture();
  // Taken back whole, keypad mode included: a cursor key still sends its digit.
  tmux.SendKeys({"Up"});
  ASSERT_TRUE(tmux.WaitForText("72 38")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find(U8(u8"│漢字かな│").substr(0, 3)), std::string::npos);
  tmux.SendKeys({"q"});
  ExpectEndWithModesKept(tmux, 0);
  // What went to standard output stayed on the normal screen.
  EXPECT_NE(tmux.Capture().find(U8(u8"外に書いた行")), std::string::npos) << tmux.Capture();
}

TEST_F(ConsoleTerminal, TerminalIsGivenBackOnEveryWayOut) {
  struct Way {
    const char* name;
    const char* key;  // or nullptr: a signal
    int signal;
    int status;
  };
  const Way ways[] = {
      {"normal end", "q", 0, 0},
      {"fatal error", "f", 0, 1},
      {"SIGTERM", nullptr, SIGTERM, 143},
      {"SIGHUP", nullptr, SIGHUP, 129},
      {"SIGQUIT", nullptr, SIGQUIT, 131},
      {"SIGABRT", nullptr, SIGABRT, 134},
      {"SIGUSR1", nullptr, SIGUSR1, 128 + SIGUSR1},
      {"SIGALRM", nullptr, SIGALRM, 128 + SIGALRM},
      {"SIGXCPU", nullptr, SIGXCPU, 128 + SIGXCPU},
      {"SIGVTALRM", nullptr, SIGVTALRM, 128 + SIGVTALRM},
      {"SIGPWR", nullptr, SIGPWR, 128 + SIGPWR},
      {"SIGSYS", nullptr, SIGSYS, 128 + SIGSYS},
      {"SIGRTMIN", nullptr, SIGRTMIN, 128 + SIGRTMIN},
      {"SIGRTMAX", nullptr, SIGRTMAX, 128 + SIGRTMAX},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Tmux session;
    StartDemo(session);
    if (way.key) {
      session.SendKeys({way.key});
    } else {
      ASSERT_EQ(kill(DemoPid(session), way.signal), 0);
    }
    ExpectEndWithModesKept(session, way.status);
    if (way.key && way.key[0] == 'f') {
      EXPECT_NE(session.Capture().find(U8(u8"致命的なエラー(テスト)")), std::string::npos)
          << session.Capture();
    }
  }
}

// A write to a closed pipe or beyond the file-size limit fails with an error instead of
// ending the program.
TEST_F(ConsoleTerminal, SigpipeAndSigxfszAreIgnored) {
  StartDemo(tmux);
  ASSERT_EQ(kill(DemoPid(tmux), SIGPIPE), 0);
  ASSERT_EQ(kill(DemoPid(tmux), SIGXFSZ), 0);
  tmux.SendKeys({"x"});
  ASSERT_TRUE(tmux.WaitForText(" 78")) << tmux.Capture();
  tmux.SendKeys({"q"});
  ExpectEndWithModesKept(tmux, 0);
}

TEST_F(ConsoleTerminal, TooSmallTerminalGetsANoticeUntilEnlarged) {
  StartDemo(tmux, 60, 20, false);
  ASSERT_TRUE(tmux.WaitForText(U8(u8"端末を80x25以上にしてください"))) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("at least 80x25"), std::string::npos);
  EXPECT_EQ(tmux.Capture().find("keys:"), std::string::npos);
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitForText("keys:")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("80x25"), std::string::npos) << tmux.Capture();
  // Made small again while running.
  tmux.Resize(79, 25);
  ASSERT_TRUE(tmux.WaitForText("at least 80x25")) << tmux.Capture();
  tmux.Resize(100, 30);
  ASSERT_TRUE(tmux.WaitForText("keys:")) << tmux.Capture();
  tmux.SendKeys({"q"});
  ExpectEndWithModesKept(tmux, 0, false);
}

TEST_F(ConsoleTerminal, EscapeOnTheTooSmallNoticeEndsTheProgram) {
  StartDemo(tmux, 60, 20, false);
  ASSERT_TRUE(tmux.WaitForText("ESC quits")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find(U8(u8"ESCキーで終了します")), std::string::npos) << tmux.Capture();
  // Other keys are still dropped.
  tmux.SendKeys({"x"});
  tmux.SendKeys({"Escape"});
  ExpectEndWithModesKept(tmux, 0, false);
}

// A locale that cannot show Japanese: the screens show '?' for it, and standard error
// says which locale it is and how to set one that can.
TEST_F(ConsoleTerminal, ALocaleWithoutJapaneseIsNamedOnStandardError) {
  StartDemo(tmux, 80, 25, true, "LC_ALL=C LANG=C");
  const std::vector<std::string> lines = tmux.Lines();
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[7], "? ? |") << tmux.Capture();  // ＡＢ, each a '?' and a blank
  tmux.SendKeys({"q"});
  ExpectEndWithModesKept(tmux, 0);
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("the locale C "), std::string::npos) << screen;
  EXPECT_NE(screen.find("LANG=C.UTF-8"), std::string::npos) << screen;
}

}  // namespace

namespace {

// A Japanese locale in EUC-JP: the screens and standard output are in EUC-JP. The
// locale is made for the test (localedef into a folder of its own, found by LOCPATH);
// a pseudo-terminal of the test's own takes the bytes, which tmux would read as UTF-8.
TEST(ConsoleTerminalLocale, AnEucJpLocaleShowsTheScreensInEucJp) {
  testsupport::TempDir locales;
  const std::string folder = locales.path().string();
  const testsupport::ProgramResult made =
      testsupport::RunProgram({"localedef", "-i", "ja_JP", "-f", "EUC-JP", folder + "/ja_JP.eucJP"}, folder);
  if (made.status != 0) GTEST_SKIP() << "localedef cannot make ja_JP.eucJP here: " << made.output;

  // The C library keeps a few bytes of a locale found by LOCPATH for good; under the
  // leak checker that is no fault of the program's.
  testsupport::WriteHostFile(folder + "/lsan.supp", "leak:argz_add_sep\n");
  const std::string lsan = "suppressions=" + folder + "/lsan.supp";
  winsize size{25, 80, 0, 0};
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("LOCPATH", folder.c_str(), 1);
    setenv("LSAN_OPTIONS", lsan.c_str(), 1);
    setenv("LC_ALL", "ja_JP.eucJP", 1);
    setenv("TERM", "xterm-256color", 1);
    execl(MIRALOFT_DRIVER_DIR "/console_demo", "console_demo", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  auto read_until = [&](const std::string& text) {
    for (int i = 0; i < 50 && out.find(text) == std::string::npos; ++i) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out.find(text) != std::string::npos;
  };
  EXPECT_TRUE(read_until("keys:")) << out;
  EXPECT_NE(out.find("\xB4\xC1\xBB\xFA"), std::string::npos) << "no 漢字 in EUC-JP";
  EXPECT_EQ(out.find(U8(u8"漢字")), std::string::npos);
  ASSERT_EQ(write(master, "r", 1), 1);  // a line to standard output: 外に書いた行
  EXPECT_TRUE(read_until("\xB3\xB0\xA4\xCB")) << "no 外に in EUC-JP";
  ASSERT_EQ(write(master, "q", 1), 1);
  read_until("(the end)");  // whatever comes to its end
  int status = -1;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;
  close(master);
}

}  // namespace

// What the terminal backend sends, read off a pseudo-terminal: nothing for a key poll
// that finds nothing new, and nothing while the terminal is handed over until the
// program shows something and polls or reads a key; the character set reset only when
// the terminal may have been changed by another program; capabilities as the terminal
// takes them, padding never in its "$<n>" form; terminal types it cannot be drawn on
// refused, the terminal left untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <termios.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/conio.h"
#include "console/console_terminal.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace {

// A pseudo-terminal of 80 x 25 whose far side the test reads.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    winsize size{conio::kScreenHeight, conio::kScreenWidth, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    out = fdopen(dup(slave_), "w");
    in = fdopen(dup(slave_), "r");
  }
  ~PseudoTerminal() {
    if (out) std::fclose(out);
    if (in) std::fclose(in);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Made() const { return out && in; }

  // What the terminal has been sent since the last call.
  std::string Sent() {
    std::string got;
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 50) == 1) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  // The terminal's modes (stty -g's fields).
  std::string Modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return std::to_string(t.c_iflag) + ":" + std::to_string(t.c_oflag) + ":" + std::to_string(t.c_cflag) + ":" +
           std::to_string(t.c_lflag) + ":" + std::string(reinterpret_cast<const char*>(t.c_cc), sizeof t.c_cc);
  }

  FILE* out = nullptr;
  FILE* in = nullptr;

 private:
  int master_ = -1, slave_ = -1;
};

// The console's backend drawing on a pseudo-terminal of its own as a terminal type.
class DrawnTerminal {
 public:
  ~DrawnTerminal() {
    conio::SetBackend(nullptr);
    terminal.Close();
    conio::ResetConsole();
  }
  // Opens it as term; the reason when it will not open.
  std::string Open(const char* term) {
    std::string error = "no pseudo-terminal";
    if (!pty.Made() || !terminal.Open(pty.out, pty.in, term, &error)) return error;
    conio::ResetConsole();
    conio::SetBackend(&terminal);
    return "";
  }

  PseudoTerminal pty;
  host::TerminalConsole terminal;
};

class TerminalOutput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(drawn_.Open("xterm-256color"), ""); }

  std::string Sent() { return drawn_.pty.Sent(); }

  DrawnTerminal drawn_;
  host::TerminalConsole& terminal_ = drawn_.terminal;
};

TEST_F(TerminalOutput, APollWithNothingNewSendsNothing) {
  conio::cputs("MENU");
  conio::Present();
  EXPECT_NE(Sent().find("MENU"), std::string::npos);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(conio::kbhit(), 0);
  EXPECT_EQ(Sent(), "");
  // A change is sent at the next poll, and only the change.
  conio::gotoxy(1, 1);
  conio::cputs("X");
  conio::kbhit();
  const std::string change = Sent();
  EXPECT_NE(change.find('X'), std::string::npos);
  EXPECT_EQ(change.find("MENU"), std::string::npos) << change;
}

TEST_F(TerminalOutput, HandedOverTheTerminalStaysSoUntilTheProgramShowsSomething) {
  conio::cputs("MENU");
  conio::Present();
  Sent();
  terminal_.Release();
  EXPECT_NE(Sent(), "");  // leaves the alternate screen
  // Polls alone, and a Present followed by another hand-over (the next directory's
  // heading), take nothing back.
  conio::kbhit();
  conio::cputs("BOX");
  conio::Present();
  terminal_.Release();
  conio::kbhit();
  EXPECT_EQ(Sent(), "");
  // A Present and then a poll: the screen is back, whole.
  conio::Present();
  EXPECT_EQ(Sent(), "");
  conio::kbhit();
  const std::string back = Sent();
  EXPECT_NE(back.find("MENUBOX"), std::string::npos) << back;
}

// xterm's sgr0 also designates the ASCII character set; the program never changes it, so
// only the first reset after the terminal was elsewhere (another program may have) says so.
TEST_F(TerminalOutput, TheCharacterSetIsResetOnlyAfterTheTerminalWasElsewhere) {
  const std::string full_reset = "\x1b(B\x1b[m";
  conio::textattr(2 | conio::kReverse);
  conio::cputs("MENU");
  conio::Present();
  EXPECT_NE(Sent().find(full_reset), std::string::npos);
  conio::textattr(7);
  conio::cputs("X");
  conio::Present();
  const std::string change = Sent();
  EXPECT_NE(change.find("\x1b[mX"), std::string::npos) << change;
  EXPECT_EQ(change.find("\x1b(B"), std::string::npos) << change;
  terminal_.Release();
  Sent();
  conio::textattr(2 | conio::kReverse);
  conio::cputs("BOX");
  conio::Present();
  conio::kbhit();
  EXPECT_NE(Sent().find(full_reset), std::string::npos);
}

// Terminals whose capabilities carry padding (vt100: "$<5>" after each cursor move, and
// after sgr0 and clear): what they are sent has none of it in that form, through a frame,
// a hand-over and back, and the sequence the signal handlers send.
TEST(TerminalTypes, PaddingNeverReachesTheTerminalAsText) {
  for (const char* term : {"vt100", "vt220", "linux", "xterm-256color"}) {
    SCOPED_TRACE(term);
    DrawnTerminal drawn;
    ASSERT_EQ(drawn.Open(term), "");
    conio::gotoxy(5, 3);
    conio::cputs("MENU");
    conio::textattr(2 | conio::kReverse | conio::kUnderline);
    conio::gotoxy(10, 20);
    conio::cputs("BAR");
    conio::Present();
    std::string sent = drawn.pty.Sent();
    EXPECT_LT(sent.find("\x1b[3;5H"), sent.find("MENU")) << sent;
    conio::textattr(7 | conio::kBlink);
    conio::cputs("X");
    conio::Present();
    drawn.terminal.Release();
    conio::Present();
    conio::kbhit();
    drawn.terminal.EmergencyRestore();
    sent += drawn.pty.Sent();
    EXPECT_NE(sent.find("BAR"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("$<"), std::string::npos) << sent;
  }
}

// Taken back from another program, which may have designated the line-drawing set as
// G0 (ESC ( 0): tmux's and screen's sgr0 and rmacs only shift to G0, so ESC ( B comes
// too; xterm's sgr0 designates it itself; a VT52 has no such sequence and gets none.
TEST(TerminalTypes, TheCharacterSetIsPutBackAfterAHandOver) {
  struct Case {
    const char* term;
    bool designation;
  };
  for (const Case c : {Case{"tmux-256color", true}, Case{"screen", true}, Case{"xterm-256color", true},
                       Case{"linux", true}, Case{"vt52", false}}) {
    SCOPED_TRACE(c.term);
    DrawnTerminal drawn;
    ASSERT_EQ(drawn.Open(c.term), "");
    conio::cputs("MENU");
    conio::Present();
    drawn.pty.Sent();
    drawn.terminal.Release();
    drawn.pty.Sent();
    conio::Present();
    conio::kbhit();
    const std::string back = drawn.pty.Sent();
    ASSERT_NE(back.find("MENU"), std::string::npos) << back;
    const size_t designation = back.find("\x1b(B");
    EXPECT_EQ(designation != std::string::npos, c.designation) << back;
    if (c.designation) {
      EXPECT_LT(designation, back.find("MENU")) << back;
    }
  }
}

// A terminal type curses does not know, or one that cannot move the cursor (dumb) or
// clear the screen: refused with its name and why, the terminal sent nothing and left in
// its modes.
TEST(TerminalTypes, OnesThatCannotShowTheScreenAreRefusedUntouched) {
  testsupport::TempDir terminfo;
  const std::string source = (terminfo.path() / "no-clear.src").string();
  ASSERT_TRUE(
      testsupport::WriteHostFile(source,
                                 "miraloft-no-clear|moves the cursor but cannot clear,\n\tam, cols#80, lines#25,\n"
                                 "\tbel=^G, cr=\\r, cud1=\\n, cup=\\E[%i%p1%d;%p2%dH,\n"));
  const std::string compile = "tic -o '" + terminfo.path().string() + "' '" + source + "' 2>&1";
  ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
  setenv("TERMINFO", terminfo.path().c_str(), 1);
  struct Unset {
    ~Unset() { unsetenv("TERMINFO"); }
  } unset;
  struct Case {
    const char* term;
    const char* reason;  // "" for a type curses does not know
  };
  for (const Case c : {Case{"dumb", ": it cannot move the cursor"},
                       Case{"miraloft-no-clear", ": it cannot clear the screen"}, Case{"miraloft-no-such-type", ""}}) {
    SCOPED_TRACE(c.term);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Made());
    const std::string modes = pty.Modes();
    host::TerminalConsole terminal;
    std::string error;
    EXPECT_FALSE(terminal.Open(pty.out, pty.in, c.term, &error));
    EXPECT_FALSE(terminal.IsOpen());
    EXPECT_EQ(error, std::string("cannot use the terminal type ") + c.term + c.reason);
    EXPECT_EQ(pty.Sent(), "");
    EXPECT_EQ(pty.Modes(), modes);
  }
}

}  // namespace

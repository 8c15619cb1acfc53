// What the terminal backend sends, read off a pseudo-terminal: nothing for a key poll
// that finds nothing new, and nothing while the terminal is handed over until the
// program shows something and polls or reads a key; the character set reset only when
// the terminal may have been changed by another program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/conio.h"
#include "console/console_terminal.h"

namespace {

class TerminalOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{conio::kScreenHeight, conio::kScreenWidth, 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    out_ = fdopen(dup(slave_), "w");
    in_ = fdopen(dup(slave_), "r");
    std::string error;
    ASSERT_TRUE(terminal_.Open(out_, in_, "xterm-256color", &error)) << error;
    conio::ResetConsole();
    conio::SetBackend(&terminal_);
  }
  void TearDown() override {
    conio::SetBackend(nullptr);
    terminal_.Close();
    conio::ResetConsole();
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    close(master_);
    close(slave_);
  }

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

  host::TerminalConsole terminal_;

 private:
  int master_ = -1, slave_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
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

}  // namespace

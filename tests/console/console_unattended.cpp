// The console of a run without a terminal: every key read answers N, no key waits,
// nothing is shown or rung; an ending signal is acted on at the next key read or poll,
// or when the console stops, through the cleanups.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "console/conio.h"
#include "console/console_signals.h"
#include "console/console_terminal.h"
#include "console/console_unattended.h"
#include "support/stdout_capture.h"

namespace {

TEST(UnattendedConsole, AnswersEveryKeyReadWithNAndShowsNothing) {
  testsupport::StdoutCapture out;
  testsupport::StdoutCapture err(2);
  conio::StartUnattended();
  conio::cputs("a screen no one sees\a");
  conio::Present();
  conio::ReleaseTerminal();
  EXPECT_EQ(conio::kbhit(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(conio::getch(), 'N');
  conio::StopTerminal();
  EXPECT_EQ(conio::CurrentBackend(), nullptr);
  EXPECT_EQ(err.Text(), "");
  EXPECT_EQ(out.Text(), "");
  conio::ResetConsole();
}

int g_report = -1;

void Cleanup(int sig) {
  const char note = static_cast<char>('0' + sig % 10);
  (void)!::write(g_report, &note, 1);
}

TEST(UnattendedConsole, AnEndingSignalEndsTheRunAtTheNextKeyReadPollOrStop) {
  enum class Moment { kRead, kPoll, kStop };
  const struct {
    const char* name;
    Moment moment;
    int sig;
  } cases[] = {
      {"a key read", Moment::kRead, SIGTERM},
      {"a key poll", Moment::kPoll, SIGHUP},
      {"the console's stop", Moment::kStop, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipefd[0]);
      g_report = pipefd[1];
      conio::StartUnattended();
      conio::AtEndingSignal(Cleanup);
      ::raise(c.sig);
      // Held back: the work goes on until the console is asked.
      (void)!::write(g_report, "w", 1);
      switch (c.moment) {
        case Moment::kRead: conio::getch(); break;
        case Moment::kPoll: conio::kbhit(); break;
        case Moment::kStop: conio::StopTerminal(); break;
      }
      (void)!::write(g_report, "!", 1);
      ::_exit(0);
    }
    ::close(pipefd[1]);
    std::string notes;
    char ch;
    while (::read(pipefd[0], &ch, 1) == 1) notes += ch;
    ::close(pipefd[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(notes, "w" + std::to_string(c.sig % 10));
  }
}

}  // namespace

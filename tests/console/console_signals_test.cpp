// The end by a signal that the program held back: its cleanups run once each, the last
// added first, and the process ends by the signal, as the shell sees it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "console/console_signals.h"

namespace {

int g_report = -1;

void Note(char c) { (void)!::write(g_report, &c, 1); }
void First(int sig) { Note(sig == SIGTERM ? 'a' : '?'); }
void Second(int) { Note('b'); }

TEST(EndBySignal, RunsEachCleanupOnceLastAddedFirstAndEndsByTheSignal) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipefd[0]);
      g_report = pipefd[1];
      conio::AtEndingSignal(First);
      conio::AtEndingSignal(Second);
      conio::AtEndingSignal(First);  // already there
      // Ignored before: the held-back signal ends the process all the same.
      std::signal(sig, SIG_IGN);
      conio::EndBySignal(sig);
    }
    ::close(pipefd[1]);
    std::string notes;
    char c;
    while (::read(pipefd[0], &c, 1) == 1) notes += c;
    ::close(pipefd[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(notes, sig == SIGTERM ? "ba" : "b?");
  }
}

}  // namespace

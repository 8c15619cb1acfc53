// Starting the terminal backend where there is no terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/conio.h"
#include "console/console_terminal.h"

namespace {

TEST(ConsoleTerminalStart, FailsCleanlyWithoutATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* out = fdopen(fds[1], "w");
  FILE* in = fdopen(fds[0], "r");
  host::TerminalConsole terminal;
  std::string error;
  EXPECT_FALSE(terminal.Open(out, in, nullptr, &error));
  EXPECT_FALSE(terminal.IsOpen());
  EXPECT_NE(error.find("not a terminal"), std::string::npos) << error;

  // The same through StartTerminal, with standard input made a pipe for the while.
  const int saved_stdin = dup(0);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(dup2(fds[0], 0), 0);
  const int started = conio::StartTerminal();
  dup2(saved_stdin, 0);
  close(saved_stdin);
  EXPECT_EQ(started, -1);
  EXPECT_NE(std::string(conio::TerminalError()).find("not a terminal"), std::string::npos);
  EXPECT_EQ(conio::CurrentBackend(), nullptr);
  conio::StopTerminal();  // harmless when not started
  std::fclose(out);
  std::fclose(in);
}

}  // namespace

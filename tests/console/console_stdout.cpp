// Standard output beside the console screen.
#include <string>

#include "console/conio.h"
#include "console/stdout.h"
#include "support/console_fixture.h"
#include "support/stdout_capture.h"

namespace {

using ConsoleStdout = testsupport::ConsoleTest;

TEST_F(ConsoleStdout, HandsTheTerminalOverAndTakesTheFunctionKeySequences) {
  testsupport::StdoutCapture capture;
  host::WriteStdout(std::string("A") + host::kHideFunctionKeys + "B");
  const bool hidden = !conio::FunctionKeysShown();
  host::PrintStdout("%s%d%s", "C", 42, host::kShowFunctionKeys);
  const std::string out = capture.Text();
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(conio::FunctionKeysShown());
  EXPECT_EQ(out, "ABC42");
  EXPECT_EQ(console.ReleaseCount(), 2);
}

// The PC-98 console homes the cursor on ESC[2J; an ANSI terminal needs ESC[H for it.
TEST_F(ConsoleStdout, ClearScreenAlsoHomesTheCursor) {
  testsupport::StdoutCapture capture;
  host::WriteStdout("\x1b[2J###X\n");
  EXPECT_EQ(capture.Text(), "\x1b[2J\x1b[H###X\n");
}

}  // namespace

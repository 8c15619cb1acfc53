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

// Without a terminal the screen's text goes to standard error as plain text, and the
// summary alone to standard output.
TEST_F(ConsoleStdout, WithoutAScreenTheTextGoesToStandardErrorWithoutItsSequences) {
  testsupport::StdoutCapture out;
  testsupport::StdoutCapture err(2);
  host::SetScreenText(host::ScreenText::kStderr);
  host::WriteStdout(std::string("\x1b[2J###X\n") + host::kHideFunctionKeys + "\x1b[7mY\x1b[m\x1b=Z\x1b[");
  const bool hidden = !conio::FunctionKeysShown();
  host::WriteSummary("miraloft: 1 restored\n");
  host::WriteStderr("progress\x1b[K\n");
  host::SetScreenText(host::ScreenText::kStdout);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(err.Text(), "###X\nYZprogress\n");
  EXPECT_EQ(out.Text(), "miraloft: 1 restored\n");
  EXPECT_EQ(console.ReleaseCount(), 3);
}

}  // namespace

// A fixture for tests that drive the console: the program's state reset, the headless
// backend installed, and a script that runs out of keys failing the test at once.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "support/console_headless.h"
#include "support/program_state.h"

namespace testsupport {

// Thrown by the fixture's out-of-keys handler; only RunScripted (or gtest itself, as an
// unexpected exception) catches it.
struct OutOfKeys {};

class ConsoleTest : public ProgramStateTest {
 protected:
  void SetUp() override;

  // Runs code that reads keys. True when it returned; false when it read a key the
  // script did not have, which has already been recorded as a test failure.
  bool RunScripted(const std::function<void()>& body);

  // Puts another headless console (one that scripts more than keys) in place of
  // console, running out of keys as console does.
  static void UseConsole(host::HeadlessConsole& other);

  host::HeadlessConsole console;
};

}  // namespace testsupport

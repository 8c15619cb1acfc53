// A fixture for tests that drive the console: the headless backend installed, the
// console and the cursor-key definitions as at start, and a script that runs out of keys
// failing the test at once.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "support/console_headless.h"

namespace testsupport {

// Thrown by the fixture's out-of-keys handler; only RunScripted (or gtest itself, as an
// unexpected exception) catches it.
struct OutOfKeys {};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs code that reads keys. True when it returned; false when it read a key the
  // script did not have, which has already been recorded as a test failure.
  bool RunScripted(const std::function<void()>& body);

  // Puts another headless console (one that scripts more than keys) in place of
  // console, running out of keys as console does.
  static void UseConsole(host::HeadlessConsole& other);

  host::HeadlessConsole console;

 private:
  unsigned char saved_keys_[4][20];
};

}  // namespace testsupport

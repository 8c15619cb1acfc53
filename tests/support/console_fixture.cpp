/*
 * Connects a test to a scripted console: running out of keys records a failure and throws
 * OutOfKeys through the program's code, and RunScripted turns that into false.
 */
#include "support/console_fixture.h"

#include "console/conio.h"

namespace testsupport {

void ConsoleTest::SetUp() {
  // The reset comes first because it removes the installed backend.
  ProgramStateTest::SetUp();
  UseConsole(console);
}

void ConsoleTest::UseConsole(host::HeadlessConsole& other) {
  other.SetOutOfKeysHandler([] {
    ADD_FAILURE() << "the program read a key and the script had none left";
    throw OutOfKeys{};
  });
  conio::SetBackend(&other);
}

bool ConsoleTest::RunScripted(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const OutOfKeys&) {
    return false;
  }
}

}  // namespace testsupport

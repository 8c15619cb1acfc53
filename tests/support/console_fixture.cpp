#include "support/console_fixture.h"

#include "host/conio.h"
#include "host/pc98.h"

namespace testsupport {

void ConsoleTest::SetUp() {
  for (int key = pc98::kKeyUp; key <= pc98::kKeyDown; ++key)
    pc98::ReadKeyDefinition(key, saved_keys_[key - pc98::kKeyUp]);
  conio::ResetConsole();
  UseConsole(console);
}

void ConsoleTest::UseConsole(host::HeadlessConsole& other) {
  other.SetOutOfKeysHandler([] {
    ADD_FAILURE() << "the program read a key and the script had none left";
    throw OutOfKeys{};
  });
  conio::SetBackend(&other);
}

void ConsoleTest::TearDown() {
  conio::SetBackend(nullptr);
  conio::ResetConsole();
  for (int key = pc98::kKeyUp; key <= pc98::kKeyDown; ++key)
    pc98::SetKeyDefinition(key, saved_keys_[key - pc98::kKeyUp]);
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

// Key input through the headless backend: the script, named keys, polling, and what
// happens when a test's script runs out.
#include <gtest/gtest-spi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/conio.h"
#include "console/keys.h"
#include "support/console_headless.h"
#include "console/pc98_keys.h"
#include "support/console_fixture.h"

namespace {

using Key = host::HeadlessConsole::Key;
using testsupport::ConsoleTest;

// Redefines a key. The buffer starts zeroed, so a text of up to 19 bytes is followed by a zero;
// longer ones do not fit.
void Define(int key, const char* bytes) {
  unsigned char buffer[20] = {};
  for (int i = 0; bytes[i]; ++i) buffer[i] = static_cast<unsigned char>(bytes[i]);
  pc98::SetKeyDefinition(key, buffer);
}

using ConsoleKeys = ConsoleTest;

TEST_F(ConsoleKeys, ScriptIsReadInOrder) {
  console.PushText("a\x82\xA0");
  console.PushUtf8(u8"い");
  console.PushKey(Key::kReturn);
  console.PushKey(Key::kEscape);
  console.PushKey(Key::kBackspace);
  console.PushKey(Key::kSpace);
  const int expected[] = {'a', 0x82, 0xA0, 0x82, 0xA2, 13, 27, 8, ' '};
  // getch hands out one byte per call, so a double-byte character takes two reads, lead byte
  // first. Bytes above 0x7F arrive as positive values: 0x82, not a negative char.
  for (const int key : expected) EXPECT_EQ(conio::getch(), key);
  EXPECT_EQ(console.KeysLeft(), 0u);
}

TEST_F(ConsoleKeys, CursorKeysSendTheirDefinitionWithoutFF) {
  // As the machine has them before the program redefines them.
  console.PushKey(Key::kUp);
  console.PushKey(Key::kLeft);
  console.PushKey(Key::kRight);
  console.PushKey(Key::kDown);
  EXPECT_TRUE(RunScripted([] {
    EXPECT_EQ(conio::getch(), 0x0B);
    EXPECT_EQ(conio::getch(), 0x08);
    EXPECT_EQ(conio::getch(), 0x0C);
    EXPECT_EQ(conio::getch(), 0x0A);
  }));
  // The definition in force when the key is read counts, not when it was scripted.
  console.PushKey(Key::kUp);
  console.PushKey(Key::kDown);
  Define(pc98::kKeyUp, "8\xFF");
  // The literal is split because "\xFF2" would be read as one longer hex escape. The FF is dropped
  // wherever it stands, here in front, so two reads give '2' and 'x'.
  Define(pc98::kKeyDown, "\xFF" "2x");
  EXPECT_EQ(conio::getch(), '8');
  EXPECT_EQ(conio::getch(), '2');
  EXPECT_EQ(conio::getch(), 'x');
  EXPECT_EQ(console.KeysLeft(), 0u);
}

TEST_F(ConsoleKeys, KbhitTellsWithoutTaking) {
  EXPECT_EQ(conio::kbhit(), 0);  // no keys: 0, never a failure
  console.PushKey('k');
  EXPECT_NE(conio::kbhit(), 0);
  EXPECT_NE(conio::kbhit(), 0);
  EXPECT_EQ(conio::getch(), 'k');
  EXPECT_EQ(conio::kbhit(), 0);
}

TEST_F(ConsoleKeys, ScreenIsPresentedBeforeEveryKeyReadOrPoll) {
  console.PushKey('1');
  // Only the difference from this baseline counts: one more for the poll, one more for the read,
  // even though the poll had already presented the same screen.
  const int before = console.PresentCount();
  conio::kbhit();
  EXPECT_EQ(console.PresentCount(), before + 1);
  conio::getch();
  EXPECT_EQ(console.PresentCount(), before + 2);
}

TEST_F(ConsoleKeys, ActionRunsWhenTheProgramReadsThatFar) {
  std::string seen;
  console.PushKey('1');
  console.PushAction([&] { seen = console.RowUtf8(1); });
  console.PushKey('2');
  EXPECT_EQ(conio::getch(), '1');
  conio::cputs("ready");
  // The first getch stopped at '1' and left the action behind it waiting. The second runs the
  // action on its way to '2', by which time "ready" is on row 1.
  EXPECT_EQ(seen, "");
  EXPECT_EQ(conio::getch(), '2');
  EXPECT_EQ(seen, "ready");
}

// Global because a signal handler is a plain function, so its lambda can capture nothing; volatile
// sig_atomic_t is the type a handler may write.
volatile std::sig_atomic_t breaks = 0;

TEST_F(ConsoleKeys, BreakRaisesSigintAndIsNoKey) {
  breaks = 0;
  auto* old = std::signal(SIGINT, [](int) { breaks = breaks + 1; });
  console.PushBreak();
  console.PushKey('z');
  // One call passes over the break, raising the signal, and still returns the key behind it.
  EXPECT_EQ(conio::getch(), 'z');
  EXPECT_EQ(breaks, 1);
  std::signal(SIGINT, old);
}

TEST_F(ConsoleKeys, BellIsCounted) {
  conio::putch(7);
  conio::cprintf("%c%c", 7, 7);
  EXPECT_EQ(console.BellCount(), 3);
}

TEST_F(ConsoleKeys, WithoutBackendThereAreNoKeys) {
  conio::SetBackend(nullptr);
  // With no backend a read must not block, so it answers as if Escape had been pressed.
  EXPECT_EQ(conio::getch(), keys::kEscape);
  EXPECT_EQ(conio::kbhit(), 0);
}

struct Thrown {};

// Uses no fixture, so that the handler is the test's own. Throwing is how the handler gets out of
// getch. The backend is taken out at the end because conio would otherwise keep a pointer to the
// local console.
TEST(ConsoleOutOfKeys, HandlerIsCalledWhenTheScriptRunsOut) {
  host::HeadlessConsole console;
  int calls = 0;
  console.SetOutOfKeysHandler([&] {
    ++calls;
    throw Thrown{};
  });
  conio::SetBackend(&console);
  console.PushKey('a');
  EXPECT_EQ(conio::getch(), 'a');
  EXPECT_THROW(conio::getch(), Thrown);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(conio::kbhit(), 0);  // polling never calls it
  EXPECT_EQ(calls, 1);
  conio::SetBackend(nullptr);
}

TEST(ConsoleOutOfKeysDeathTest, WithoutHandlerTheProcessAborts) {
  host::HeadlessConsole console;
  conio::SetBackend(&console);
  // The statement runs in a child process, so the abort leaves this one alive and its console
  // unchanged for the second check. The text is matched against the child's standard error.
  EXPECT_DEATH(conio::getch(), "none left");
  // A handler that returns does not make the read go on either.
  console.SetOutOfKeysHandler([] {});
  EXPECT_DEATH(conio::getch(), "none left");
  conio::SetBackend(nullptr);
}

TEST_F(ConsoleKeys, FixtureFailsTheTestAtOnceWhenKeysRunOut) {
  testing::TestPartResultArray results;
  bool returned = true;
  bool went_on = false;
  {
    // Catches the failure that RunScripted reports, which would otherwise fail this very test. The
    // inner block ends the interception, so the expectations after it are reported as usual.
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    console.PushKey('y');
    returned = RunScripted([&] {
      conio::getch();
      // The only key is gone by now: this read must leave the lambda, so that went_on stays false
      // and RunScripted returns false.
      conio::getch();
      went_on = true;
    });
  }
  EXPECT_FALSE(returned);
  EXPECT_FALSE(went_on);
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results.GetTestPartResult(0).nonfatally_failed());
  EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("none left"),
            std::string::npos);
}

}  // namespace

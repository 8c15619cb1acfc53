/*
 * Plays a script of keys and actions to the program in place of a keyboard, and reads the screen
 * back from conio's display cells. Pushed entries wait in script_; Advance turns them into bytes
 * in pending_, running actions as it reaches them, and ReadKey hands out one byte at a time. An
 * action therefore runs when the program asks for input after using up all earlier keys, which
 * lets a test check the screen at that point.
 */
#include "support/console_headless.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "console/console_glyphs.h"
#include "console/keys.h"
#include "console/pc98_keys.h"
#include "text/sjis.h"

namespace host {

namespace {

// Advance asks this only after PlainKeyByte has answered -1, so 0 is left for a key that neither
// switch knows.
int CursorKeyNumber(HeadlessConsole::Key key) {
  switch (key) {
    case HeadlessConsole::Key::kUp: return pc98::kKeyUp;
    case HeadlessConsole::Key::kDown: return pc98::kKeyDown;
    case HeadlessConsole::Key::kLeft: return pc98::kKeyLeft;
    case HeadlessConsole::Key::kRight: return pc98::kKeyRight;
    default: return 0;
  }
}

int PlainKeyByte(HeadlessConsole::Key key) {
  switch (key) {
    case HeadlessConsole::Key::kReturn: return keys::kReturn;
    case HeadlessConsole::Key::kEscape: return keys::kEscape;
    case HeadlessConsole::Key::kBackspace: return keys::kBackspace;
    case HeadlessConsole::Key::kSpace: return keys::kSpace;
    default: return -1;
  }
}

}  // namespace

// Uninstalls itself only if still current, so conio keeps no pointer to a dead console and a
// backend installed later stays.
HeadlessConsole::~HeadlessConsole() {
  if (conio::CurrentBackend() == this) conio::SetBackend(nullptr);
}

void HeadlessConsole::PushKey(int byte) {
  script_.push_back(Entry{false, Key::kSpace, byte & 0xFF, {}});
}

void HeadlessConsole::PushKey(Key key) { script_.push_back(Entry{true, key, 0, {}}); }

void HeadlessConsole::PushText(std::string_view cp932) {
  for (const char c : cp932) PushKey(static_cast<unsigned char>(c));
}

void HeadlessConsole::PushUtf8(std::string_view utf8) {
  std::string cp932;
  sjis::FromUtf8(utf8, cp932);
  PushText(cp932);
}

void HeadlessConsole::PushUtf8(std::u8string_view utf8) {
  PushUtf8(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// The action itself marks the entry; the key and the byte -1 are fillers that Advance doesn't
// read.
void HeadlessConsole::PushAction(std::function<void()> action) {
  script_.push_back(Entry{false, Key::kSpace, -1, std::move(action)});
}

void HeadlessConsole::PushBreak() {
  PushAction([] { std::raise(SIGINT); });
}

// Pending bytes go too, such as the rest of a cursor key whose definition has several.
void HeadlessConsole::ClearKeys() {
  script_.clear();
  pending_.clear();
}

// Stops as soon as a byte is pending. A key with an empty definition adds none, so the loop moves
// on to the next entry.
void HeadlessConsole::Advance(bool run_actions) {
  while (pending_.empty() && !script_.empty()) {
    Entry& front = script_.front();
    if (front.action) {
      if (!run_actions) return;
      // Taken off first: the action may push more keys or fail the test.
      std::function<void()> action = std::move(front.action);
      script_.pop_front();
      action();
      continue;
    }
    if (!front.named) {
      pending_.push_back(front.byte);
    } else if (const int plain = PlainKeyByte(front.key); plain >= 0) {
      pending_.push_back(plain);
    } else {
      // The definition is looked up when the key is reached, not when it was pushed, so a remap in
      // between counts. A key defined as "UP" delivers two bytes, U and P.
      for (const unsigned char* p = pc98::KeyDefinition(CursorKeyNumber(front.key)); *p; ++p)
        if (*p != 0xFF) pending_.push_back(*p);
    }
    script_.pop_front();
  }
}

int HeadlessConsole::ReadKey() {
  Advance(true);
  if (pending_.empty()) {
    // The handler is expected to throw; if there is none or it returns, the process aborts, as
    // there is no byte to give.
    if (out_of_keys_) out_of_keys_();
    std::fputs("headless console: the program read a key and the script has none left\n",
               stderr);
    std::abort();
  }
  const int byte = pending_.front();
  pending_.pop_front();
  return byte;
}

bool HeadlessConsole::KeyWaiting() {
  ++presents_;
  // Polling runs queued actions as reading does, but takes no byte.
  Advance(true);
  return !pending_.empty();
}

void HeadlessConsole::Present() { ++presents_; }

void HeadlessConsole::Bell() { ++bells_; }

void HeadlessConsole::Release() { ++releases_; }

std::string HeadlessConsole::RowText(int row) const {
  ShownCell shown[conio::kScreenWidth];
  ShowRow(conio::DisplayCells() + (row - 1) * conio::kScreenWidth, shown);
  std::string text(conio::kScreenWidth, ' ');
  // A double-width character gives its lead byte in the left column and its trail byte in the
  // right, so the row stays one byte per column.
  for (int x = 0; x < conio::kScreenWidth; ++x)
    text[x] = static_cast<char>(shown[x].kind == ShownCell::kRight ? shown[x].trail
                                                                  : shown[x].lead);
  return text;
}

std::string HeadlessConsole::RowUtf8(int row) const {
  std::string text = RowText(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return sjis::ToUtf8(text);
}

std::string HeadlessConsole::ScreenUtf8() const {
  std::string screen;
  for (int row = 1; row <= conio::kScreenHeight; ++row) screen += RowUtf8(row) + '\n';
  return screen;
}

// Column and row count from 1: (17, 6) is cell 5 * 80 + 16 = 416.
int HeadlessConsole::Attr(int x, int y) const {
  return conio::DisplayCells()[(y - 1) * conio::kScreenWidth + (x - 1)].attr;
}

}  // namespace host

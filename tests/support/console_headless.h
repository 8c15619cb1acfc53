// A console backend without a terminal, for tests: keys come from a script, the bell is
// counted, and the screen can be read back as text and attributes.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "console/conio.h"

namespace host {

class HeadlessConsole : public conio::Backend {
 public:
  // Keys with a name. The cursor keys send what pc98::KeyDefinition holds for them at
  // the moment the program reads them (leaving out FFh), as the real keys do.
  enum class Key { kUp, kDown, kLeft, kRight, kReturn, kEscape, kBackspace, kSpace };

  // Called when the program reads a key and the script has none left. It must not
  // return (a test's handler records a failure and throws); with none installed, or
  // when it returns, a message goes to stderr and the process aborts, so a test that
  // runs out of keys never waits.
  using OutOfKeysHandler = std::function<void()>;

  HeadlessConsole() = default;
  ~HeadlessConsole() override;  // no longer the console's backend
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;

  // The script, read first to last.
  void PushKey(int byte);
  void PushKey(Key key);
  void PushText(std::string_view cp932);  // each byte one key
  void PushUtf8(std::string_view utf8);   // typed text, arriving as code page 932
  void PushUtf8(std::u8string_view utf8);
  // Runs action when the program reads or polls this far (at the getch or kbhit that
  // reaches it), e.g. to check the screen while a dialog waits; then reading goes on.
  void PushAction(std::function<void()> action);
  // Ctrl-C: raises SIGINT at that point of the script, as the terminal does; it is not
  // a key.
  void PushBreak();
  // Entries left in the script (keys and actions).
  size_t KeysLeft() const { return script_.size() + pending_.size(); }
  void ClearKeys();

  void SetOutOfKeysHandler(OutOfKeysHandler handler) { out_of_keys_ = std::move(handler); }

  int BellCount() const { return bells_; }
  int PresentCount() const { return presents_; }
  int ReleaseCount() const { return releases_; }

  // The screen as seen (function-key labels on row 25 while shown), rows 1-based.
  // RowText gives one byte per cell (kScreenWidth bytes, code page 932): byte i is
  // column i + 1, a double-byte character its two bytes, blanks where a cell shows
  // nothing. RowUtf8 is the same row in UTF-8 with trailing blanks left out.
  std::string RowText(int row) const;
  std::string RowUtf8(int row) const;
  // All rows in UTF-8, one line each, trailing blanks left out: for failure messages.
  std::string ScreenUtf8() const;
  // The attribute of screen cell (x, y) as seen.
  int Attr(int x, int y) const;

  void Present() override;
  int ReadKey() override;
  bool KeyWaiting() override;
  void Bell() override;
  void Release() override;

 private:
  struct Entry {
    bool named;
    Key key;
    int byte;
    std::function<void()> action;
  };
  // Runs actions and expands named keys at the front of the script until a byte is at
  // the front of pending_ or the script is empty.
  void Advance(bool run_actions);

  std::deque<Entry> script_;
  std::deque<int> pending_;  // bytes of a named key being delivered
  OutOfKeysHandler out_of_keys_;
  int bells_ = 0;
  int presents_ = 0;
  int releases_ = 0;
};

}  // namespace host

// What the three parts of the terminal console share (drawing, key input, taking the
// terminal and giving it back): the state of one open terminal. Not for other code.
#pragma once

#include <termios.h>

#include <csignal>
#include <deque>
#include <string>

#include "console/console_glyphs.h"
#include "console/console_terminal.h"

// Curses comes last and without its function-like macros (getch, clear, erase,
// refresh...), which would clash with the console's own names.
#define NCURSES_NOMACROS 1
#include <curses.h>
#undef NCURSES_NOMACROS

namespace host {

constexpr int kEscDelayMs = 25;

// A terminal's modes as found, to be put back exactly.
struct SavedModes {
  int fd = -1;
  termios modes{};
  bool saved = false;

  void Save(int descriptor) {
    fd = descriptor;
    saved = tcgetattr(fd, &modes) == 0;
  }
  void Restore() const {
    if (saved) tcsetattr(fd, TCSADRAIN, &modes);
  }
};

// The terminal's graphic rendition as the console sets it: colour -1 is the
// terminal's default.
struct Pen {
  short fg = -1, bg = -1;
  bool reverse = false, blink = false, underline = false;
  bool operator==(const Pen&) const = default;
};

// The terminal's capabilities the drawing uses (empty or null where it has none).
struct Capabilities {
  std::string sgr0, rev, exit_rev, blink, smul, rmul, op, civis, cnorm, clear;
  // Puts the character set back after another program (which may have left the line
  // drawing set in place of ASCII): rmacs, and the ASCII designation where that is not
  // what rmacs does.
  std::string charset;
  // The rendition reset inside sgr0 without its character-set part: the program never
  // changes the character set, so that part is sent only while the pen is not known.
  std::string attributes_off;
  const char* cup = nullptr;
  const char* hpa = nullptr;
  const char* cuf = nullptr;
  const char* ech = nullptr;
  const char* setaf = nullptr;
  const char* setab = nullptr;
  bool sgr0_resets_colours = false;
  bool last_cell_scrolls = false;  // auto margins without the newline glitch
};

// Whether the console can be drawn on the terminal type term (nullptr: $TERM) for the
// terminal fd, looked up without taking the terminal (a failed newterm would keep
// memory): false when terminfo does not know it (*reason "") or it cannot move the
// cursor or clear the screen (*reason says which).
bool UsableTerminalType(const char* term, int fd, const char** reason);
// A capability of the terminal by its terminfo name; nullptr when it has none.
const char* StringCapability(const char* name);
// A capability string (expanded, if it takes parameters) as the terminal is to get it:
// through tputs, so padding is what the terminal asks for and never its "$<n>" form.
// Empty for nullptr.
std::string TerminalBytes(const char* capability);

struct TerminalConsole::State {
  SCREEN* screen = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  SavedModes in_modes, out_modes;
  bool japanese = false;  // the locale's character set shows Japanese
  bool colours = false;
  bool default_colours = false;  // white on black is the terminal's own default
  Capabilities caps;
  volatile sig_atomic_t released = 0;
  // A Present came while the terminal was handed over: the next key poll takes it
  // back, unless the program hands it over again first.
  bool update_held = false;
  // Curses has the terminal in the program's modes on the alternate screen (after
  // Open or a hand-over it has not yet).
  bool synced = false;
  bool too_small = false;
  int notice_rows = 0, notice_cols = 0;  // the size the notice was drawn for
  bool shadow_valid = false;             // the terminal shows shadow
  unsigned presented_revision = 0;
  int cursor_shown = -1;  // -1: not known
  bool pen_known = false;
  Pen pen;
  int row = 0, col = 0;  // the terminal's cursor, when cursor_known
  bool cursor_known = false;
  ShownCell shadow[conio::kScreenHeight][conio::kScreenWidth];
  std::string out;  // what the next Flush writes
  std::deque<int> keys;
  // What puts the terminal back from a signal handler: cancel any sequence cut short,
  // leave the alternate screen and keypad mode, plain attributes, cursor shown.
  char exit_sequence[256] = {};
  size_t exit_length = 0;

  // Drawing (console_terminal_draw.cpp).
  void LoadCapabilities();
  // Follows the window's size by SIGWINCH (on), or no longer (off).
  void WatchSize(bool on);
  // After a hand-over: the next Update puts the program's screen back.
  void TakeBack();
  // The terminal is smaller than 80 x 25 now (asked of the terminal, not of curses).
  bool TooSmallNow() const;
  // Draws what changed since the last update, if anything did.
  void Update();
  // Before the terminal is handed over: plain attributes, cursor shown.
  void Plain();
  void SetCursor(int shown);
  void Flush();
};

}  // namespace host

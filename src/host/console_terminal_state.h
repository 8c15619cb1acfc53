// What the three parts of the terminal console share (drawing, key input, taking the
// terminal and giving it back): the state of one open terminal. Not for other code.
#pragma once

#include <termios.h>

#include <csignal>
#include <deque>

#include "host/console_glyphs.h"
#include "host/console_terminal.h"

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

struct TerminalConsole::State {
  SCREEN* screen = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  SavedModes in_modes, out_modes;
  bool japanese = false;  // the locale's character set shows Japanese
  bool colours = false;
  volatile sig_atomic_t released = 0;
  bool too_small = false;
  bool shadow_valid = false;
  unsigned presented_revision = 0;
  int cursor_shown = -1;  // what curs_set was last given
  ShownCell shadow[conio::kScreenHeight][conio::kScreenWidth];
  std::deque<int> keys;
  // What puts the terminal back from a signal handler: cancel any sequence cut short,
  // leave the alternate screen and keypad mode, plain attributes, cursor shown.
  char exit_sequence[256] = {};
  size_t exit_length = 0;

  // Drawing (console_terminal_draw.cpp).
  void SetCursor(int shown);
  // Brings the terminal up to date with the console's screen (or shows the notice of a
  // terminal too small for it).
  void Draw();
};

}  // namespace host

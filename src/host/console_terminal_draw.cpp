// The terminal console's drawing: the console's cells as the terminal's, only what
// changed, with attributes and colours; the notice of a terminal too small.
#include <sys/ioctl.h>

#include <cwchar>

#include "host/console_terminal_state.h"
#include "host/sjis.h"
#include "host/utf8.h"

namespace host {

namespace {

constexpr int kW = conio::kScreenWidth;
constexpr int kH = conio::kScreenHeight;

attr_t Attributes(uint16_t attr, bool colours, short& pair) {
  attr_t a = A_NORMAL;
  if (attr & conio::kReverse) a |= A_REVERSE;
  if (attr & conio::kBlink) a |= A_BLINK;
  if (attr & conio::kUnderline) a |= A_UNDERLINE;
  pair = colours ? static_cast<short>((attr & 7) + 1) : 0;
  return a;
}

void Put(bool colours, int y, int x, wchar_t wc, uint16_t attr) {
  short pair = 0;
  const attr_t a = Attributes(attr, colours, pair);
  const wchar_t text[2] = {wc, 0};
  cchar_t cc;
  setcchar(&cc, text, a, pair, nullptr);
  // The terminal's bottom-right cell can be written though the cursor cannot move on
  // from it; the ERR that says so is of no interest.
  mvwadd_wch(stdscr, y, x, &cc);
}

void DrawSingle(const TerminalConsole::State& s, int y, int x, const ShownCell& cell) {
  wchar_t wc = cell.lead;
  if (cell.lead >= 0xA1 && cell.lead <= 0xDF) wc = s.japanese ? 0xFF61 + (cell.lead - 0xA1) : L'?';
  Put(s.colours, y, x, wc, cell.attr);
}

// A double-byte character in cells x and x + 1.
void DrawDouble(const TerminalConsole::State& s, int y, int x, const ShownCell& cell) {
  const char bytes[2] = {static_cast<char>(cell.lead), static_cast<char>(cell.trail)};
  const wchar_t wc =
      s.japanese ? static_cast<wchar_t>(utf8::DecodeFirst(sjis::ToUtf8(std::string_view(bytes, 2)))) : L'?';
  const int width = s.japanese ? wcwidth(wc) : 1;
  if (width == 2) {
    Put(s.colours, y, x, wc, cell.attr);
    return;
  }
  Put(s.colours, y, x, width == 1 ? wc : L'?', cell.attr);
  Put(s.colours, y, x + 1, L' ', cell.attr);
}

void DrawNotice(TerminalConsole::State& s, int rows, int cols) {
  werase(stdscr);
  wchar_t size[64];
  std::swprintf(size, 64, L"(%dx%d)", cols, rows);
  struct Line {
    const wchar_t* text;
    bool japanese;
  };
  const Line lines[] = {{L"端末を80x25以上にしてください", true},
                        {L"Please make the terminal at least 80x25", false},
                        {L"ESCキーで終了します", true},
                        {L"ESC quits", false},
                        {size, false}};
  int y = rows / 2 - 2;
  if (y < 0) y = 0;
  for (const Line& l : lines) {
    if (l.japanese && !s.japanese) continue;
    const wchar_t* line = l.text;
    // As much of the line as fits, centred.
    int width = 0, n = 0;
    for (; line[n]; ++n) {
      const int w = wcwidth(line[n]) == 2 ? 2 : 1;
      if (width + w > cols) break;
      width += w;
    }
    if (y < rows) mvwaddnwstr(stdscr, y++, (cols - width) / 2, line, n);
  }
  s.SetCursor(0);
  wnoutrefresh(stdscr);
  doupdate();
}

// Puts the terminal's own size into curses when it changed behind its back (while
// the terminal was handed over, or before a SIGWINCH was seen).
void FollowSize(TerminalConsole::State& s) {
  winsize ws{};
  if (ioctl(s.out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row != LINES || ws.ws_col != COLS) {
    resize_term(ws.ws_row, ws.ws_col);
    s.shadow_valid = false;
  }
}

}  // namespace

void TerminalConsole::State::SetCursor(int shown) {
  if (cursor_shown == shown) return;
  curs_set(shown);
  cursor_shown = shown;
}

void TerminalConsole::State::Draw() {
  FollowSize(*this);
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  if (rows < kH || cols < kW) {
    too_small = true;
    shadow_valid = false;
    DrawNotice(*this, rows, cols);
    return;
  }
  if (too_small || !shadow_valid) {
    too_small = false;
    werase(stdscr);
    shadow_valid = false;
  }
  const conio::Cell* cells = conio::DisplayCells();
  for (int y = 0; y < kH; ++y) {
    ShownCell shown[kW];
    ShowRow(cells + y * kW, shown);
    for (int x = 0; x < kW; ++x) {
      const bool wide = shown[x].kind == ShownCell::kLeft;
      const bool changed =
          !shadow_valid || shown[x] != shadow[y][x] || (wide && shown[x + 1] != shadow[y][x + 1]);
      if (changed) {
        if (wide) {
          DrawDouble(*this, y, x, shown[x]);
        } else {
          DrawSingle(*this, y, x, shown[x]);
        }
      }
      shadow[y][x] = shown[x];
      if (wide) {
        shadow[y][x + 1] = shown[x + 1];
        ++x;
      }
    }
  }
  shadow_valid = true;
  int cx, cy;
  conio::CursorPosition(cx, cy);
  const bool visible = conio::CursorVisible();
  leaveok(stdscr, visible ? FALSE : TRUE);
  if (visible) wmove(stdscr, cy - 1, cx - 1);
  SetCursor(visible ? 1 : 0);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalConsole::Present() {
  State& s = *s_;
  if (!s.screen) return;
  set_term(s.screen);
  if (s.released) {
    // Taking the terminal back: curses restores its modes on the next update; the
    // screen is repainted whole, since something else has written on it.
    s.released = 0;
    s.cursor_shown = -1;
    s.shadow_valid = false;
    clearok(curscr, TRUE);
  }
  if (s.shadow_valid && !s.too_small && s.presented_revision == conio::Revision()) {
    // Nothing new; still follow a size change that has not come as a key yet.
    winsize ws{};
    if (ioctl(s.out_fd, TIOCGWINSZ, &ws) != 0 || (ws.ws_row == LINES && ws.ws_col == COLS)) return;
  }
  s.presented_revision = conio::Revision();
  s.Draw();
}

void TerminalConsole::Bell() {
  if (!IsOpen() || s_->released) return;
  set_term(s_->screen);
  beep();
}

}  // namespace host

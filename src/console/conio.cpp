// The virtual PC-9801 text screen behind the conio operations. Output only changes the
// cells here; the backend shows them when a key is read or polled (or on Present).
#include "console/conio.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/format.h"
#include "console/keys.h"
#include "text/sjis.h"

namespace conio {

namespace {

constexpr int kFunctionKeyRow = kScreenHeight;  // row 25
constexpr int kLabelWidth = 6;
constexpr int kLabelColumns[10] = {3, 10, 17, 24, 31, 42, 49, 56, 63, 70};
constexpr uint16_t kLabelAttribute = 7 | kReverse;

struct Console {
  Cell cells[kScreenHeight][kScreenWidth];
  Cell display[kScreenHeight][kScreenWidth];
  int left, top, right, bottom;  // text window, screen coordinates
  int x, y;                      // cursor, screen coordinates
  uint16_t attr;
  bool cursor_visible;
  bool function_keys_shown;
  bool lead_pending;  // the last byte written was a lead byte; the next may pair with it
  unsigned revision;
  Backend* backend;

  Console() : revision(0), backend(nullptr) { Reset(); }

  void Reset() {
    attr = kNormalAttribute;
    for (auto& row : cells)
      for (auto& cell : row) cell = Cell{' ', attr};
    left = top = 1;
    right = kScreenWidth;
    bottom = kScreenHeight;
    x = y = 1;
    cursor_visible = true;
    function_keys_shown = true;
    lead_pending = false;
    ++revision;
  }

  Cell& At(int col, int row) { return cells[row - 1][col - 1]; }

  void Blank(int l, int t, int r, int b) {
    for (int row = t; row <= b; ++row)
      for (int col = l; col <= r; ++col) At(col, row) = Cell{' ', attr};
  }

  // Scrolls the text window up one row; the new bottom row is blank.
  void ScrollUp() {
    const size_t bytes = sizeof(Cell) * static_cast<size_t>(right - left + 1);
    for (int row = top; row < bottom; ++row) std::memcpy(&At(left, row), &At(left, row + 1), bytes);
    Blank(left, bottom, right, bottom);
  }

  void LineFeed() {
    if (y < bottom) {
      ++y;
    } else {
      ScrollUp();
    }
  }

  // Writes one cell at the cursor and moves on, to the next row's left edge past the
  // right edge of the window (scrolling at its bottom): so the bottom-right cell of a
  // window cannot be written this way without scrolling it.
  void WriteCell(uint16_t ch) {
    At(x, y) = Cell{ch, attr};
    if (++x > right) {
      x = left;
      LineFeed();
    }
  }

  void Output(unsigned char c) {
    ++revision;
    if (lead_pending) {
      lead_pending = false;
      if (sjis::IsTrail(c)) {
        WriteCell(c | kTrailHalf);
        return;
      }
      // Not a trail byte: the lead stays an orphan and c is taken by itself.
    }
    switch (c) {
      case 7:
        if (backend) backend->Bell();
        return;
      case 8:
        if (x > left) --x;
        return;
      case 10: LineFeed(); return;
      case 13: x = left; return;
      default: break;
    }
    if (sjis::IsLead(c)) {
      // A two-cell character never starts in the window's last column.
      if (x == right && right > left) {
        x = left;
        LineFeed();
      }
      WriteCell(c | kLeadHalf);
      lead_pending = true;
      return;
    }
    WriteCell(c);
  }

  const Cell* Display() {
    std::memcpy(display, cells, sizeof cells);
    if (function_keys_shown) {
      Cell* row = display[kFunctionKeyRow - 1];
      for (int col = 0; col < kScreenWidth; ++col) row[col] = Cell{' ', kNormalAttribute};
      for (int key = 0; key < 10; ++key) {
        char label[kLabelWidth + 1];
        std::snprintf(label, sizeof label, "f\xA5%-*d", kLabelWidth - 2, key + 1);
        Cell* field = row + kLabelColumns[key] - 1;
        for (int i = 0; i < kLabelWidth; ++i) field[i] = Cell{static_cast<unsigned char>(label[i]), kLabelAttribute};
      }
    }
    return &display[0][0];
  }
};

Console& The() {
  static Console console;
  return console;
}

int Write(const char* s, size_t n) {
  Console& con = The();
  for (size_t i = 0; i < n; ++i) con.Output(static_cast<unsigned char>(s[i]));
  return static_cast<int>(n);
}

bool RectangleOnScreen(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= kScreenWidth && bottom <= kScreenHeight && left <= right && top <= bottom;
}

}  // namespace

void window(int left, int top, int right, int bottom) {
  if (!RectangleOnScreen(left, top, right, bottom)) return;
  Console& con = The();
  con.left = left;
  con.top = top;
  con.right = right;
  con.bottom = bottom;
  con.x = left;
  con.y = top;
  con.lead_pending = false;
  ++con.revision;
}

void clrscr() {
  Console& con = The();
  con.Blank(con.left, con.top, con.right, con.bottom);
  con.x = con.left;
  con.y = con.top;
  con.lead_pending = false;
  ++con.revision;
}

void gotoxy(int x, int y) {
  Console& con = The();
  if (x < 1 || y < 1 || x > con.right - con.left + 1 || y > con.bottom - con.top + 1) return;
  con.x = con.left + x - 1;
  con.y = con.top + y - 1;
  con.lead_pending = false;
  ++con.revision;
}

void textattr(int attr) { The().attr = static_cast<uint16_t>(attr); }

int cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  const int n = host::FormatV(text, format, args);
  va_end(args);
  return n < 0 ? n : Write(text.data(), text.size());
}

// As conio's cputs: writes s and returns the last byte written (0 for an empty s).
int cputs(const char* s) {
  const size_t n = std::strlen(s);
  Write(s, n);
  return n ? static_cast<unsigned char>(s[n - 1]) : 0;
}

int putch(int c) {
  The().Output(static_cast<unsigned char>(c));
  return c & 0xFF;
}

// Rectangles are in screen coordinates; 1 when copied, 0 when the rectangle is empty or
// leaves the screen (nothing is copied then).
int gettext(int left, int top, int right, int bottom, void* buffer) {
  if (!RectangleOnScreen(left, top, right, bottom)) return 0;
  Console& con = The();
  const size_t bytes = sizeof(Cell) * static_cast<size_t>(right - left + 1);
  auto* out = static_cast<unsigned char*>(buffer);
  for (int row = top; row <= bottom; ++row, out += bytes) std::memcpy(out, &con.At(left, row), bytes);
  return 1;
}

int puttext(int left, int top, int right, int bottom, const void* buffer) {
  if (!RectangleOnScreen(left, top, right, bottom)) return 0;
  Console& con = The();
  const size_t bytes = sizeof(Cell) * static_cast<size_t>(right - left + 1);
  const auto* in = static_cast<const unsigned char*>(buffer);
  for (int row = top; row <= bottom; ++row, in += bytes) std::memcpy(&con.At(left, row), in, bytes);
  ++con.revision;
  return 1;
}

// The cursor is reported relative to the window, as gotoxy takes it; the mode is always
// 0, the one 80 x 25 text mode.
void gettextinfo(text_info* info) {
  const Console& con = The();
  info->winleft = static_cast<uint8_t>(con.left);
  info->wintop = static_cast<uint8_t>(con.top);
  info->winright = static_cast<uint8_t>(con.right);
  info->winbottom = static_cast<uint8_t>(con.bottom);
  info->attribute = con.attr;
  info->normattr = kNormalAttribute;
  info->currmode = 0;
  info->screenheight = kScreenHeight;
  info->screenwidth = kScreenWidth;
  info->curx = static_cast<uint8_t>(con.x - con.left + 1);
  info->cury = static_cast<uint8_t>(con.y - con.top + 1);
}

namespace {
// Set from a signal handler, applied by the next update of the screen.
volatile sig_atomic_t hide_cursor_pending = 0;

Backend* PresentingBackend() {
  Console& con = The();
  if (hide_cursor_pending) {
    hide_cursor_pending = 0;
    con.cursor_visible = false;
    ++con.revision;
  }
  return con.backend;
}
}  // namespace

void HideCursorAtNextUpdate() { hide_cursor_pending = 1; }

void _setcursortype(int shape) {
  Console& con = The();
  con.cursor_visible = shape != 0;
  ++con.revision;
}

// Every mode is the 80 x 25 text mode: window the whole screen, normal attribute,
// screen cleared, cursor home. Cursor shape and function-key row stay as they are.
void textmode(int /*mode*/) {
  Console& con = The();
  con.left = con.top = 1;
  con.right = kScreenWidth;
  con.bottom = kScreenHeight;
  con.attr = kNormalAttribute;
  clrscr();
}

void ShowFunctionKeys() {
  The().function_keys_shown = true;
  ++The().revision;
}

void HideFunctionKeys() {
  The().function_keys_shown = false;
  ++The().revision;
}

bool FunctionKeysShown() { return The().function_keys_shown; }

int getch() {
  Backend* backend = PresentingBackend();
  if (!backend) return keys::kEscape;
  backend->Present();
  return backend->ReadKey() & 0xFF;
}

int kbhit() {
  Backend* backend = PresentingBackend();
  if (!backend) return 0;
  return backend->KeyWaiting() ? 1 : 0;
}

const Cell* ScreenCells() { return &The().cells[0][0]; }

const Cell* DisplayCells() { return The().Display(); }

bool CursorVisible() { return The().cursor_visible; }

void CursorPosition(int& x, int& y) {
  x = The().x;
  y = The().y;
}

unsigned Revision() { return The().revision; }

void ResetConsole() { The().Reset(); }

void Present() {
  if (Backend* backend = PresentingBackend()) backend->Present();
}

void SetBackend(Backend* backend) {
  The().backend = backend;
  ++The().revision;
}

Backend* CurrentBackend() { return The().backend; }

void ReleaseTerminal() {
  if (Backend* backend = The().backend) backend->Release();
}

namespace {
int escape_at_once = 0;
}  // namespace

EscapeAtOnce::EscapeAtOnce() { ++escape_at_once; }
EscapeAtOnce::~EscapeAtOnce() { --escape_at_once; }
bool EscapeTakenAtOnce() { return escape_at_once > 0; }

}  // namespace conio

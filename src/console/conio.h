// The PC-9801 text console, conio style: an 80 x 25 screen of cells with text windows,
// attributes, formatted output, rectangle save and restore, cursor shape, text mode,
// the function-key row and key input. Output goes to a virtual screen; a backend
// shows it (the terminal, or a headless screen for tests) and supplies the keys.
#pragma once

#include <cstdint>
#include <string_view>

namespace conio {

constexpr int kScreenWidth = 80;
constexpr int kScreenHeight = 25;

constexpr int kBlink = 0x100;
constexpr int kReverse = 0x200;
constexpr int kUnderline = 0x400;

// The attribute of a console that nobody has set: white, plain.
constexpr int kNormalAttribute = 7;

// One screen cell: a byte of text (a double-byte character takes two cells, lead byte
// then trail byte) and a console attribute. Rectangle buffers hold cells row by row.
// Bits 0-7 of ch are the byte; kLeadHalf or kTrailHalf marks the two cells that a
// double-byte character was written into, so that a half whose partner has been
// overwritten shows as a blank and never pairs with a stranger.
struct Cell {
  uint16_t ch;
  uint16_t attr;
};
static_assert(sizeof(Cell) == 4);

constexpr uint16_t kLeadHalf = 0x100;
constexpr uint16_t kTrailHalf = 0x200;

struct text_info {
  uint8_t winleft, wintop, winright, winbottom;
  uint16_t attribute, normattr;
  uint8_t currmode, screenheight, screenwidth, curx, cury;
};

void window(int left, int top, int right, int bottom);
void clrscr();
void gotoxy(int x, int y);
void textattr(int attr);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int cputs(const char* s);
int putch(int c);
int gettext(int left, int top, int right, int bottom, void* buffer);
int puttext(int left, int top, int right, int bottom, const void* buffer);
void gettextinfo(text_info* info);
void _setcursortype(int shape);  // 0 hides the cursor, 1 shows it
// Hides the cursor at the next update of the screen; safe in a signal handler.
void HideCursorAtNextUpdate();
void textmode(int mode);  // 80 x 25 text, screen cleared

// The function-key row. While it is shown, row 25 shows the labels of the ten PC-98
// function keys in place of the screen's row 25, which is kept and written as usual but
// not seen: two groups of five, each label a six-cell field in reverse white holding
// "f･1" to "f･10" (the keys carry no definitions here), starting in columns 3, 10, 17,
// 24, 31 and 42, 49, 56, 63, 70. It is shown when the console starts.
void ShowFunctionKeys();
void HideFunctionKeys();
bool FunctionKeysShown();

int getch();  // one key byte, 0 to 255, without echo
int kbhit();  // non-zero when a key waits

// --- host side: what backends and tests see ---

// The screen as it stands, row by row (kScreenWidth x kScreenHeight cells).
const Cell* ScreenCells();
// What is seen: ScreenCells with row 25 replaced by the function-key labels while the
// row is shown. Valid until the next console call.
const Cell* DisplayCells();
bool CursorVisible();
void CursorPosition(int& x, int& y);  // screen column and row, 1-based
// A counter that changes whenever what is seen may have changed (cells, cursor, cursor
// shape, function-key row), so a backend can skip a Present with nothing new.
unsigned Revision();

// Puts the console in its start state: screen blank in kNormalAttribute, window the
// whole screen, cursor home and shown, function-key row shown. Keeps the backend.
void ResetConsole();

// Brings the backend's view up to date now (getch and kbhit do it on their own); for
// screens that stay up while the program works without reading keys.
void Present();

class Backend {
 public:
  virtual ~Backend() = default;
  // Brings what is shown up to date with the virtual screen.
  virtual void Present() = 0;
  // Blocks until a key byte is there and returns it.
  virtual int ReadKey() = 0;
  // Brings what is shown up to date as Present does (while the terminal is handed
  // over: only when a Present came since), then tells whether a key waits.
  virtual bool KeyWaiting() = 0;
  virtual void Bell() = 0;
  // Hands the terminal to an outside program or to standard output, in its normal
  // state. A key read takes it back and repaints it whole; so does the first key poll
  // after a Present, unless the terminal is handed over again before.
  virtual void Release() = 0;
};

// Installs the backend (not owned); nullptr leaves the console without one, which
// keeps the screen, rings no bell and reads no keys (getch gives ESC).
void SetBackend(Backend* backend);
Backend* CurrentBackend();

// Hands the terminal over (see Backend::Release); used before outside programs run and
// before text goes to standard output.
void ReleaseTerminal();

// While one lives, a lone ESC is taken at once: no wait for the rest of an escape
// sequence that might follow it. For a prompt at which ESC ends the run, so that the
// last key ends it without delay; a sequence that arrives whole (a cursor key) is
// still one key.
class EscapeAtOnce {
 public:
  EscapeAtOnce();
  ~EscapeAtOnce();
  EscapeAtOnce(const EscapeAtOnce&) = delete;
  EscapeAtOnce& operator=(const EscapeAtOnce&) = delete;
};
// Whether an EscapeAtOnce lives.
bool EscapeTakenAtOnce();

}  // namespace conio

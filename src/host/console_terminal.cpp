#include "host/console_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>

#include "host/console_glyphs.h"
#include "host/floppy_disk.h"
#include "host/pc98.h"
#include "host/sjis.h"

// Curses comes last and without its function-like macros (getch, clear, erase,
// refresh...), which would clash with the console's own names.
#define NCURSES_NOMACROS 1
#include <curses.h>
#undef NCURSES_NOMACROS

namespace host {

namespace {

constexpr int kEscDelayMs = 25;
constexpr int kW = conio::kScreenWidth;
constexpr int kH = conio::kScreenHeight;

// Console colour numbers (PC-98 order) as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The code point of the first character of a UTF-8 string, or U+FFFD.
wchar_t FirstCodePoint(const std::string& s) {
  if (s.empty()) return 0xFFFD;
  const auto b0 = static_cast<unsigned char>(s[0]);
  int n = b0 < 0x80 ? 0 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (n < 0 || s.size() < static_cast<size_t>(n) + 1) return 0xFFFD;
  wchar_t wc = n == 0 ? b0 : (b0 & (0x3F >> n));
  for (int i = 1; i <= n; ++i) wc = (wc << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return wc;
}

std::string EncodeUtf8(wchar_t wc) {
  const auto c = static_cast<uint32_t>(wc);
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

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

}  // namespace

struct TerminalConsole::State {
  SCREEN* screen = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  SavedModes in_modes, out_modes;
  bool utf8 = false;
  bool colours = false;
  volatile sig_atomic_t released = 0;
  bool too_small = false;
  bool shadow_valid = false;
  unsigned presented_revision = 0;
  int cursor_shown = -1;  // what curs_set was last given
  ShownCell shadow[kH][kW];
  std::deque<int> keys;
  // What puts the terminal back from a signal handler: cancel any sequence cut short,
  // leave the alternate screen and keypad mode, plain attributes, cursor shown.
  char exit_sequence[256] = {};
  size_t exit_length = 0;

  void AppendExit(const char* capability) {
    const char* s = tigetstr(const_cast<char*>(capability));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
    // Padding ("$<5>") is for curses' output routines, not for the terminal.
    for (; *s; ++s) {
      if (s[0] == '$' && s[1] == '<' && std::strchr(s, '>')) {
        s = std::strchr(s, '>');
        continue;
      }
      if (exit_length == sizeof exit_sequence) return;
      exit_sequence[exit_length++] = *s;
    }
  }

  void SetCursor(int shown) {
    if (cursor_shown == shown) return;
    curs_set(shown);
    cursor_shown = shown;
  }

  attr_t Attributes(uint16_t attr, short& pair) const {
    attr_t a = A_NORMAL;
    if (attr & conio::kReverse) a |= A_REVERSE;
    if (attr & conio::kBlink) a |= A_BLINK;
    if (attr & conio::kUnderline) a |= A_UNDERLINE;
    pair = colours ? static_cast<short>((attr & 7) + 1) : 0;
    return a;
  }

  void Put(int y, int x, wchar_t wc, uint16_t attr) {
    short pair = 0;
    const attr_t a = Attributes(attr, pair);
    const wchar_t text[2] = {wc, 0};
    cchar_t cc;
    setcchar(&cc, text, a, pair, nullptr);
    // The terminal's bottom-right cell can be written though the cursor cannot move on
    // from it; the ERR that says so is of no interest.
    mvwadd_wch(stdscr, y, x, &cc);
  }

  void DrawSingle(int y, int x, const ShownCell& cell) {
    wchar_t wc = cell.lead;
    if (cell.lead >= 0xA1 && cell.lead <= 0xDF) wc = utf8 ? 0xFF61 + (cell.lead - 0xA1) : L'?';
    Put(y, x, wc, cell.attr);
  }

  // A double-byte character in cells x and x + 1.
  void DrawDouble(int y, int x, const ShownCell& cell) {
    const char bytes[2] = {static_cast<char>(cell.lead), static_cast<char>(cell.trail)};
    wchar_t wc = utf8 ? FirstCodePoint(sjis::ToUtf8(std::string_view(bytes, 2))) : L'?';
    const int width = utf8 ? wcwidth(wc) : 1;
    if (width == 2) {
      Put(y, x, wc, cell.attr);
      return;
    }
    Put(y, x, width == 1 ? wc : L'?', cell.attr);
    Put(y, x + 1, L' ', cell.attr);
  }

  void DrawNotice(int rows, int cols) {
    werase(stdscr);
    wchar_t size[64];
    std::swprintf(size, 64, L"(%dx%d)", cols, rows);
    const wchar_t* lines[3] = {L"端末を80x25以上にしてください",
                               L"Please make the terminal at least 80x25", size};
    int y = rows / 2 - 1;
    if (y < 0) y = 0;
    for (const wchar_t* line : lines) {
      if (line == lines[0] && !utf8) continue;
      // As much of the line as fits, centred.
      int width = 0, n = 0;
      for (; line[n]; ++n) {
        const int w = wcwidth(line[n]) == 2 ? 2 : 1;
        if (width + w > cols) break;
        width += w;
      }
      if (y < rows) mvwaddnwstr(stdscr, y++, (cols - width) / 2, line, n);
    }
    SetCursor(0);
    wnoutrefresh(stdscr);
    doupdate();
  }

  // Puts the terminal's own size into curses when it changed behind its back (while
  // the terminal was handed over, or before a SIGWINCH was seen).
  void FollowSize() {
    winsize ws{};
    if (ioctl(out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row != LINES || ws.ws_col != COLS) {
      resize_term(ws.ws_row, ws.ws_col);
      shadow_valid = false;
    }
  }

  void Draw() {
    FollowSize();
    int rows, cols;
    getmaxyx(stdscr, rows, cols);
    if (rows < kH || cols < kW) {
      too_small = true;
      shadow_valid = false;
      DrawNotice(rows, cols);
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
        const bool changed = !shadow_valid || shown[x] != shadow[y][x] ||
                             (wide && shown[x + 1] != shadow[y][x + 1]);
        if (changed) {
          if (wide) {
            DrawDouble(y, x, shown[x]);
          } else {
            DrawSingle(y, x, shown[x]);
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
};

TerminalConsole::TerminalConsole() : s_(std::make_unique<State>()) {}

TerminalConsole::~TerminalConsole() {
  if (conio::CurrentBackend() == this) conio::SetBackend(nullptr);
  Close();
}

bool TerminalConsole::IsOpen() const { return s_->screen != nullptr; }

bool TerminalConsole::Open(FILE* out, FILE* in, const char* term, std::string* error) {
  if (IsOpen()) return true;
  State& s = *s_;
  s.in_fd = fileno(in);
  s.out_fd = fileno(out);
  if (s.in_fd < 0 || s.out_fd < 0 || !isatty(s.in_fd) || !isatty(s.out_fd)) {
    if (error) *error = "standard input or output is not a terminal";
    return false;
  }
  s.in_modes.Save(s.in_fd);
  s.out_modes.Save(s.out_fd);
  std::fflush(out);
  // Curses catches SIGINT and SIGTERM (when they are at their defaults) to end the
  // process with status 1; the break and the signal handlers here decide instead.
  struct sigaction old_int {}, old_term {};
  sigaction(SIGINT, nullptr, &old_int);
  sigaction(SIGTERM, nullptr, &old_term);
  s.screen = newterm(const_cast<char*>(term), out, in);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  if (s.screen == nullptr) {
    if (error) {
      const char* name = term ? term : std::getenv("TERM");
      *error = std::string("cannot use the terminal type ") + (name ? name : "(TERM not set)");
    }
    s.in_modes.Restore();
    s.out_modes.Restore();
    return false;
  }
  set_term(s.screen);
  s.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  wtimeout(stdscr, -1);
  set_escdelay(kEscDelayMs);
  if (has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS > 8) {
    s.colours = true;
    for (short i = 0; i < 8; ++i)
      init_pair(static_cast<short>(i + 1), kCursesColour[i], COLOR_BLACK);
  }
  s.exit_length = 0;
  s.exit_sequence[s.exit_length++] = '\x18';  // CAN: ends a sequence cut short
  s.AppendExit("sgr0");
  s.AppendExit("cnorm");
  s.AppendExit("rmkx");
  s.AppendExit("rmcup");
  s.released = 0;
  s.too_small = false;
  s.shadow_valid = false;
  s.cursor_shown = -1;
  s.keys.clear();
  return true;
}

void TerminalConsole::Close() {
  State& s = *s_;
  if (!s.screen) return;
  set_term(s.screen);
  if (!s.released) {
    curs_set(1);
    endwin();
  }
  // Again even when released: an outside program may have changed the modes since.
  s.in_modes.Restore();
  s.out_modes.Restore();
  delscreen(s.screen);
  s.screen = nullptr;
  s.released = 0;
}

void TerminalConsole::EmergencyRestore() {
  State& s = *s_;
  if (!s.screen) return;
  if (!s.released) {
    for (size_t done = 0; done < s.exit_length;) {
      const ssize_t n = write(s.out_fd, s.exit_sequence + done, s.exit_length - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  s.in_modes.Restore();
  s.out_modes.Restore();
}

void TerminalConsole::Invalidate() {
  if (!IsOpen()) return;
  set_term(s_->screen);
  s_->shadow_valid = false;
  clearok(curscr, TRUE);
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

void TerminalConsole::Release() {
  State& s = *s_;
  if (!s.screen || s.released) return;
  set_term(s.screen);
  curs_set(1);
  endwin();
  s.in_modes.Restore();
  s.out_modes.Restore();
  s.released = 1;
}

namespace {

// Ctrl-C: the break. When SIGINT is ignored nothing happens; when it would end the
// process, the terminal is given back first, and the process ends even while SIGINT
// is blocked, as it would have.
void RaiseBreak(TerminalConsole& console) {
  struct sigaction action {};
  sigaction(SIGINT, nullptr, &action);
  if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN) return;
  if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL) {
    console.Close();
    std::raise(SIGINT);
    std::_Exit(128 + SIGINT);
  }
  std::raise(SIGINT);
}

// The terminal's input is gone: give the terminal back and end as a hang-up would.
[[noreturn]] void InputLost(TerminalConsole& console) {
  console.Close();
  std::signal(SIGHUP, SIG_DFL);
  std::raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

void QueueDefinition(std::deque<int>& keys, int key) {
  for (const unsigned char* p = pc98::KeyDefinition(key); *p; ++p)
    if (*p != 0xFF) keys.push_back(*p);
}

// Reads the next input, waiting timeout ms (-1: as long as it takes), as wget_wch.
int ReadInput(int timeout, wint_t& wc) {
  wtimeout(stdscr, timeout);
  const int r = wget_wch(stdscr, &wc);
  wtimeout(stdscr, -1);
  return r;
}

}  // namespace

void TerminalConsole::Take(int result, unsigned code) {
  State& s = *s_;
  const wint_t wc = code;
  if (result == KEY_CODE_YES) {
    if (wc == KEY_RESIZE) {
      s.shadow_valid = false;
      Present();
      return;
    }
    if (s.too_small) return;
    switch (wc) {
      case KEY_UP: QueueDefinition(s.keys, pc98::kKeyUp); break;
      case KEY_DOWN: QueueDefinition(s.keys, pc98::kKeyDown); break;
      case KEY_LEFT: QueueDefinition(s.keys, pc98::kKeyLeft); break;
      case KEY_RIGHT: QueueDefinition(s.keys, pc98::kKeyRight); break;
      case KEY_ENTER: s.keys.push_back(13); break;
      case KEY_BACKSPACE: s.keys.push_back(8); break;
      default:
        // The function keys carry no definitions: f･1 to f･10 put the next disk of its
        // set into the first to tenth floppy drive. Home, PgUp...: nothing.
        if (wc >= KEY_F0 + 1 && wc <= KEY_F0 + 10) NextDiskOfFloppy(static_cast<int>(wc - KEY_F0 - 1));
        break;
    }
    return;
  }
  if (wc == 3) {
    RaiseBreak(*this);
    return;
  }
  if (s.too_small) return;
  if (wc == 27) {
    // A lone ESC, or the start of a sequence curses does not know (Alt+key, keys of
    // other terminals): such a sequence is swallowed whole, never delivered as
    // stray characters.
    wint_t next;
    int n = ReadInput(0, next);
    if (n == ERR) {
      s.keys.push_back(27);
    } else if (n == OK && next == 27) {
      s.keys.push_back(27);
      unget_wch(27);
    } else if (n == OK && (next == '[' || next == 'O')) {
      const bool csi = next == '[';
      for (int i = 0; i < 32; ++i) {
        n = ReadInput(kEscDelayMs, next);
        if (n != OK || !csi || (next >= 0x40 && next <= 0x7E)) break;
      }
    }
    return;
  }
  if (wc == '\r' || wc == '\n') {
    s.keys.push_back(13);
  } else if (wc == 127 || wc == 8) {
    s.keys.push_back(8);
  } else if (wc < 0x80) {
    s.keys.push_back(static_cast<int>(wc));
  } else {
    std::string cp932;
    if (sjis::FromUtf8(EncodeUtf8(static_cast<wchar_t>(wc)), cp932))
      for (const char c : cp932) s.keys.push_back(static_cast<unsigned char>(c));
  }
}

int TerminalConsole::ReadKey() {
  State& s = *s_;
  int errors = 0;
  while (s.screen) {
    if (!s.keys.empty()) {
      const int key = s.keys.front();
      s.keys.pop_front();
      return key;
    }
    // Again after a break handler or a resize changed what is to be seen.
    Present();
    wint_t wc = 0;
    errno = 0;
    const int r = ReadInput(-1, wc);
    if (r == ERR) {
      if (errno == EINTR) continue;
      pollfd p{s.in_fd, POLLIN, 0};
      const bool gone = poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
      if (gone || ++errors > 100) InputLost(*this);
      continue;
    }
    errors = 0;
    Take(r, wc);
  }
  return 27;
}

bool TerminalConsole::KeyWaiting() {
  State& s = *s_;
  if (!s.screen) return false;
  if (s.released) Present();
  set_term(s.screen);
  while (s.keys.empty()) {
    wint_t wc = 0;
    const int r = ReadInput(0, wc);
    if (r == ERR) break;
    Take(r, wc);
  }
  return !s.keys.empty();
}

}  // namespace host

namespace conio {

namespace {

host::TerminalConsole* g_terminal = nullptr;
std::string g_error;
// The signals that end the program: the terminal is put back first. The faults among
// them come from a program fault; the terminal is given back all the same.
constexpr int kDeadlySignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kDeadlyCount = sizeof kDeadlySignals / sizeof kDeadlySignals[0];
struct sigaction g_old_actions[kDeadlyCount];
bool g_handled[kDeadlyCount] = {};

// Puts the terminal back, then lets the signal take the course it had before the
// terminal was started (by default, ending the process).
void OnDeadlySignal(int sig) {
  if (g_terminal) g_terminal->EmergencyRestore();
  for (size_t i = 0; i < kDeadlyCount; ++i) {
    if (kDeadlySignals[i] == sig) sigaction(sig, &g_old_actions[i], nullptr);
  }
  raise(sig);
}

// Installs OnDeadlySignal for sig unless sig is ignored (as SIGHUP under nohup).
bool Handle(int sig, struct sigaction& old) {
  if (sigaction(sig, nullptr, &old) != 0) return false;
  if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return false;
  struct sigaction action {};
  action.sa_handler = OnDeadlySignal;
  sigemptyset(&action.sa_mask);
  for (int other : kDeadlySignals) sigaddset(&action.sa_mask, other);
  return sigaction(sig, &action, nullptr) == 0;
}

}  // namespace

int StartTerminal() {
  if (g_terminal) return 0;
  std::setlocale(LC_CTYPE, "");
  auto* terminal = new host::TerminalConsole;
  if (!terminal->Open(stdout, stdin, nullptr, &g_error)) {
    delete terminal;
    return -1;
  }
  g_terminal = terminal;
  for (size_t i = 0; i < kDeadlyCount; ++i) g_handled[i] = Handle(kDeadlySignals[i], g_old_actions[i]);
  static const bool at_exit = std::atexit(StopTerminal) == 0;
  (void)at_exit;
  SetBackend(terminal);
  return 0;
}

void StopTerminal() {
  host::TerminalConsole* terminal = g_terminal;
  if (!terminal) return;
  if (CurrentBackend() == terminal) SetBackend(nullptr);
  terminal->Close();
  g_terminal = nullptr;
  for (size_t i = 0; i < kDeadlyCount; ++i) {
    if (g_handled[i]) sigaction(kDeadlySignals[i], &g_old_actions[i], nullptr);
    g_handled[i] = false;
  }
  delete terminal;
}

const char* TerminalError() { return g_error.c_str(); }

}  // namespace conio

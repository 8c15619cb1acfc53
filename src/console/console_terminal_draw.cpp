// The terminal console's drawing: the console's cells as the terminal's, sending only
// the cells that changed, each cursor move and change of rendition in the fewest bytes
// the terminal's capabilities give (white on black as the terminal's default colours,
// no reset after an update), and the notice of a terminal too small. Curses sets the
// terminal up and puts it on the alternate screen; the cells are written here.
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cwchar>
#include <string_view>

#include "base/fd.h"
#include "console/internal/console_signals.h"
#include "console/internal/console_terminal_state.h"
#include "text/sjis.h"
#include "text/utf8.h"

namespace host {

namespace {

constexpr int kW = conio::kScreenWidth;
constexpr int kH = conio::kScreenHeight;

// Console colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow,
// 7 white) as the terminal's.
constexpr short kTerminalColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr int kWhite = 7;

std::string Capability(const char* name) { return TerminalBytes(StringCapability(name)); }

std::string Param(const char* capability, int a) { return capability ? TerminalBytes(tiparm(capability, a)) : ""; }

std::string Param(const char* capability, int a, int b) {
  return capability ? TerminalBytes(tiparm(capability, a, b)) : "";
}

// A console attribute as the terminal's rendition. White on black is the terminal's
// default colours where it has them; reverse video shows the colour as background.
Pen PenOf(const TerminalConsole::State& s, uint16_t attr) {
  Pen p;
  const int colour = attr & 7;
  if (s.colours) {
    if (s.default_colours) {
      p.fg = colour == kWhite ? -1 : kTerminalColour[colour];
    } else {
      p.fg = kTerminalColour[colour];
      p.bg = COLOR_BLACK;
    }
  }
  p.reverse = attr & conio::kReverse;
  p.blink = attr & conio::kBlink;
  p.underline = attr & conio::kUnderline;
  return p;
}

// Whether two cells look the same on the terminal.
bool Same(const TerminalConsole::State& s, const ShownCell& a, const ShownCell& b) {
  return a.kind == b.kind && a.lead == b.lead && a.trail == b.trail && PenOf(s, a.attr) == PenOf(s, b.attr);
}

// The sequence that changes the rendition from from to to, by turning off what is to
// go where the terminal can (or else from a reset: reset true).
std::string PenChange(const TerminalConsole::State& s, Pen from, const Pen& to, bool reset) {
  std::string out;
  if (reset) {
    out += s.pen_known ? s.caps.attributes_off : s.caps.sgr0;
    from = Pen{};
    // Colours not known after a reset that may leave them: whatever they are, set.
    if (!s.caps.sgr0_resets_colours) from.fg = from.bg = SHRT_MIN;
  }
  if (from.reverse && !to.reverse) out += s.caps.exit_rev;
  if (from.underline && !to.underline) out += s.caps.rmul;
  if (!from.reverse && to.reverse) out += s.caps.rev;
  if (!from.blink && to.blink) out += s.caps.blink;
  if (!from.underline && to.underline) out += s.caps.smul;
  if (s.colours && (to.fg != from.fg || to.bg != from.bg)) {
    if ((to.fg == -1 && from.fg != -1) || (to.bg == -1 && from.bg != -1)) {
      out += s.caps.op;
      from.fg = from.bg = -1;
    }
    if (to.fg != from.fg) out += Param(s.caps.setaf, to.fg);
    if (to.bg != from.bg) out += Param(s.caps.setab, to.bg);
  }
  return out;
}

// The length of the ECMA-48 SGR sequence (CSI, digits and semicolons, m) at the start
// of bytes; 0 when it starts with none.
size_t SgrLength(std::string_view bytes) {
  if (!bytes.starts_with("\x1b[")) return 0;
  const size_t end = bytes.find_first_not_of("0123456789;", 2);
  return end != std::string_view::npos && bytes[end] == 'm' ? end + 1 : 0;
}

// bytes with each run of SGR sequences (rev, setaf, sgr0 ... one after the other) sent
// as one sequence of all their parameters in turn, which ECMA-48 takes alike: a change
// of rendition in the bytes of one.
std::string JoinSgr(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    size_t n = SgrLength(bytes);
    if (n == 0) {
      out += bytes.front();
      bytes.remove_prefix(1);
      continue;
    }
    std::string params;
    size_t count = 0;
    for (; n > 0; n = SgrLength(bytes), ++count) {
      const std::string_view p = bytes.substr(2, n - 3);
      params += (count > 0 ? ";" : "") + std::string(p.empty() ? "0" : p);
      bytes.remove_prefix(n);
    }
    out += count == 1 && params == "0" ? "\x1b[m" : "\x1b[" + params + "m";
  }
  return out;
}

void SetPen(TerminalConsole::State& s, const Pen& to) {
  if (s.pen_known && s.pen == to) return;
  const Pen& from = s.pen;
  const bool must_reset = !s.pen_known || (from.reverse && !to.reverse && s.caps.exit_rev.empty()) ||
                          (from.blink && !to.blink) || (from.underline && !to.underline && s.caps.rmul.empty());
  const std::string reset = JoinSgr(PenChange(s, from, to, true));
  const std::string step = must_reset ? std::string() : JoinSgr(PenChange(s, from, to, false));
  s.out += must_reset || reset.size() < step.size() ? reset : step;
  s.pen = to;
  s.pen_known = true;
}

// Moves the cursor to (row, col), 0-based, by the shortest way the terminal has.
void MoveTo(TerminalConsole::State& s, int row, int col) {
  if (s.cursor_known && s.row == row && s.col == col) return;
  std::string best = Param(s.caps.cup, row, col);
  if (s.cursor_known && s.row == row) {
    for (std::string other : {Param(s.caps.hpa, col), col > s.col ? Param(s.caps.cuf, col - s.col) : std::string()})
      if (!other.empty() && other.size() < best.size()) best = other;
  }
  s.out += best;
  s.row = row;
  s.col = col;
  s.cursor_known = true;
}

// After a cell was written at (row, col) width cells wide.
void Advance(TerminalConsole::State& s, int width) {
  s.col += width;
  // At the right margin the terminal waits to wrap: where the cursor is depends on it.
  if (s.col >= COLS) s.cursor_known = false;
}

void PutWide(TerminalConsole::State& s, wchar_t wc) {
  if (wc >= 0x20 && wc < 0x7F) {
    s.out += static_cast<char>(wc);
    return;
  }
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t n = std::wcrtomb(bytes, wc, &state);
  if (n == static_cast<size_t>(-1)) {
    s.out += '?';
  } else {
    s.out.append(bytes, n);
  }
}

// The character code page 932 bytes stand for, on a terminal that shows Japanese.
wchar_t WideOf(std::string_view cp932) { return static_cast<wchar_t>(utf8::DecodeFirst(sjis::ToUtf8(cp932))); }

// The character a cell shows and how many cells the terminal gives it; a double-byte
// character the terminal draws one cell wide is padded with a blank.
void DrawCell(TerminalConsole::State& s, int y, int x, const ShownCell& cell) {
  // The bottom-right cell of a terminal that scrolls when it is written stays as it is.
  const int width = cell.kind == ShownCell::kLeft ? 2 : 1;
  if (s.caps.last_cell_scrolls && y == LINES - 1 && x + width >= COLS) return;
  MoveTo(s, y, x);
  SetPen(s, PenOf(s, cell.attr));
  if (cell.kind == ShownCell::kSingle) {
    const char byte = static_cast<char>(cell.lead);
    wchar_t wc = cell.lead;
    if (sjis::IsHalfWidthKana(cell.lead)) wc = s.japanese ? WideOf(std::string_view(&byte, 1)) : L'?';
    PutWide(s, wc);
    Advance(s, 1);
    return;
  }
  const char bytes[2] = {static_cast<char>(cell.lead), static_cast<char>(cell.trail)};
  const wchar_t wc = s.japanese ? WideOf(std::string_view(bytes, 2)) : L'?';
  const int shown = s.japanese ? wcwidth(wc) : 1;
  if (shown == 2) {
    PutWide(s, wc);
    Advance(s, 2);
    return;
  }
  PutWide(s, shown == 1 ? wc : L'?');
  s.out += ' ';
  Advance(s, 2);
}

// Clears the terminal in the plain rendition (a terminal that erases in the current
// background would keep the last colour otherwise); every cell is then a blank.
void Clear(TerminalConsole::State& s) {
  SetPen(s, PenOf(s, conio::kNormalAttribute));
  s.out += s.caps.clear;
  s.row = s.col = 0;
  s.cursor_known = true;
  const ShownCell blank{ShownCell::kSingle, ' ', 0, conio::kNormalAttribute};
  for (auto& row : s.shadow)
    for (auto& cell : row) cell = blank;
  s.shadow_valid = true;
}

void DrawNotice(TerminalConsole::State& s, int rows, int cols) {
  Clear(s);
  s.shadow_valid = false;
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
    // As much of the line as fits, centred.
    int width = 0, n = 0;
    for (; l.text[n]; ++n) {
      const int w = wcwidth(l.text[n]) == 2 ? 2 : 1;
      if (width + w > cols) break;
      width += w;
    }
    if (y >= rows) break;
    MoveTo(s, y++, (cols - width) / 2);
    for (int i = 0; i < n; ++i) PutWide(s, l.text[i]);
    s.cursor_known = false;
  }
  s.SetCursor(0);
  s.Flush();
}

// Puts the terminal's own size into curses when it changed behind its back (while
// the terminal was handed over, or before curses saw the SIGWINCH).
void FollowSize(TerminalConsole::State& s) {
  winsize ws{};
  if (ioctl(s.out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row != LINES || ws.ws_col != COLS) {
    resize_term(ws.ws_row, ws.ws_col);
    untouchwin(stdscr);  // curses draws nothing of its own
    s.shadow_valid = false;
  }
}

// Curses puts the terminal in the program's modes on a cleared alternate screen; the
// cells are drawn here from then on.
void Sync(TerminalConsole::State& s) {
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  s.out += s.caps.charset;  // curses puts back the modes and the scrolling region, not this
  s.synced = true;
  s.too_small = false;                           // the notice too is drawn anew
  s.presented_revision = conio::Revision() + 1;  // drawn whole, whatever was shown before
  s.pen_known = false;
  s.cursor_known = false;
  s.cursor_shown = -1;
  const ShownCell blank{ShownCell::kSingle, ' ', 0, conio::kNormalAttribute};
  for (auto& row : s.shadow)
    for (auto& cell : row) cell = blank;
  // Cleared in the terminal's default colours: blanks of the plain rendition where
  // that is the default.
  s.shadow_valid = !s.colours || s.default_colours;
}

// The length of the run of blanks from x on that an erase could write: changed cells
// that are blanks in the plain rendition.
int BlankRun(const TerminalConsole::State& s, const ShownCell* shown, const ShownCell* old, int x) {
  const Pen plain = PenOf(s, conio::kNormalAttribute);
  int n = 0;
  while (x + n < kW && shown[x + n].kind == ShownCell::kSingle && shown[x + n].lead == ' ' &&
         PenOf(s, shown[x + n].attr) == plain && !Same(s, shown[x + n], old[x + n]))
    ++n;
  return n;
}

}  // namespace

void TerminalConsole::State::LoadCapabilities() {
  caps.sgr0 = Capability("sgr0");
  caps.rev = Capability("rev");
  // Standout is reverse video where the two are the same; its end then ends reverse.
  caps.exit_rev = !caps.rev.empty() && Capability("smso") == caps.rev ? Capability("rmso") : "";
  caps.blink = Capability("blink");
  caps.smul = Capability("smul");
  caps.rmul = Capability("rmul");
  caps.op = Capability("op");
  caps.civis = Capability("civis");
  caps.cnorm = Capability("cnorm");
  caps.clear = Capability("clear");
  caps.cup = StringCapability("cup");
  caps.hpa = StringCapability("hpa");
  caps.cuf = StringCapability("cuf");
  caps.ech = StringCapability("ech");
  caps.setaf = StringCapability("setaf");
  caps.setab = StringCapability("setab");
  // The full sgr0 comes before the first character after a hand-over: where it designates
  // ASCII (xterm), nothing more is needed. ESC ( B is the ECMA-35 designation every
  // terminal of ECMA-48 control sequences (its cursor addressing a CSI sequence) takes;
  // tmux's and screen's rmacs only shift.
  const auto designates = [](std::string_view bytes) { return bytes.find("\x1b(B") != std::string_view::npos; };
  if (!designates(caps.sgr0)) {
    caps.charset = Capability("rmacs");
    if (!designates(caps.charset) && caps.cup && std::string_view(caps.cup).starts_with("\x1b["))
      caps.charset += "\x1b(B";
  }
  caps.attributes_off = caps.sgr0;
  caps.sgr0_resets_colours = false;
  for (const char* sgr_reset : {"\x1b[m", "\x1b[0m"}) {
    if (caps.sgr0.find(sgr_reset) == std::string::npos) continue;
    caps.attributes_off = sgr_reset;
    caps.sgr0_resets_colours = true;
  }
  caps.last_cell_scrolls = tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
  colours = has_colors() && caps.setaf && caps.setab && start_color() == OK && COLORS >= 8;
  default_colours = colours && !caps.op.empty() && use_default_colors() == OK;
}

void TerminalConsole::State::WatchSize(bool on) { conio::WatchResize(on); }

bool TerminalConsole::State::TooSmallNow() const {
  winsize ws{};
  return ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row != 0 && ws.ws_col != 0 && (ws.ws_row < kH || ws.ws_col < kW);
}

void TerminalConsole::State::TakeBack() {
  released = 0;
  update_held = false;
  conio::NoteResize();  // the size may have changed while another program had the terminal
}

void TerminalConsole::State::SetCursor(int shown) {
  if (cursor_shown == shown) return;
  out += shown ? caps.cnorm : caps.civis;
  cursor_shown = shown;
}

void TerminalConsole::State::Plain() {
  if (!pen_known || !(pen == Pen{})) {
    out += caps.sgr0;
    if (colours && !caps.sgr0_resets_colours) out += caps.op;
  }
  pen_known = false;
  SetCursor(1);
  Flush();
}

void TerminalConsole::State::Flush() {
  WriteAll(out_fd, out);  // a terminal that takes nothing more is gone: the next read sees it
  out.clear();
}

void TerminalConsole::State::Update() {
  if (!synced) Sync(*this);
  if (conio::TakeResize()) FollowSize(*this);
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  if (rows < kH || cols < kW) {
    // The notice once for each size.
    if (too_small && rows == notice_rows && cols == notice_cols) return;
    too_small = true;
    notice_rows = rows;
    notice_cols = cols;
    DrawNotice(*this, rows, cols);
    return;
  }
  if (shadow_valid && !too_small && presented_revision == conio::Revision()) return;
  presented_revision = conio::Revision();
  if (too_small || !shadow_valid) {
    too_small = false;
    Clear(*this);
  }
  const conio::Cell* cells = conio::DisplayCells();
  for (int y = 0; y < kH; ++y) {
    ShownCell shown[kW];
    ShowRow(cells + y * kW, shown);
    for (int x = 0; x < kW;) {
      const bool wide = shown[x].kind == ShownCell::kLeft;
      const int width = wide ? 2 : 1;
      const bool changed =
          !Same(*this, shown[x], shadow[y][x]) || (wide && !Same(*this, shown[x + 1], shadow[y][x + 1]));
      if (!changed) {
        x += width;
        continue;
      }
      // A run of blanks: erased in one, where that is shorter than writing them (and
      // the move past them that follows).
      if (const int changed_run = BlankRun(*this, shown, shadow[y], x); changed_run > 0 && caps.ech) {
        // Unchanged plain blanks between the cursor and the run are erased with it
        // rather than moved over.
        int start = x;
        if (cursor_known && row == y && col < x) {
          start = col;
          for (int i = col; i < x && start == col; ++i)
            if (shown[i].kind != ShownCell::kSingle || shown[i].lead != ' ' ||
                !(PenOf(*this, shown[i].attr) == PenOf(*this, conio::kNormalAttribute)))
              start = x;
        }
        const int run = changed_run + (x - start);
        const std::string erase = Param(caps.ech, run);
        const bool more = x + changed_run < kW && !Same(*this, shown[x + changed_run], shadow[y][x + changed_run]);
        const size_t after = more ? Param(caps.cuf, run).size() : 0;
        if (!erase.empty() && erase.size() + after < static_cast<size_t>(run)) {
          MoveTo(*this, y, start);
          SetPen(*this, PenOf(*this, conio::kNormalAttribute));
          out += erase;
          for (int i = start; i < x + changed_run; ++i) shadow[y][i] = shown[i];
          x += changed_run;
          continue;
        }
      }
      // A short gap of unchanged cells since the cursor is written again rather than
      // moved over, when that is shorter: in the rendition in use, or in that of the
      // cell that follows, which is then taken before the gap instead of after it.
      if (cursor_known && row == y && col < x && x - col <= 4 && pen_known) {
        const Pen gap = PenOf(*this, shown[col].attr);
        bool plain = gap == pen || gap == PenOf(*this, shown[x].attr);
        for (int i = col; i < x && plain; ++i)
          plain = shown[i].kind == ShownCell::kSingle && shown[i].lead < 0x80 && PenOf(*this, shown[i].attr) == gap;
        if (plain && static_cast<size_t>(x - col) < Param(caps.cuf, x - col).size()) {
          SetPen(*this, gap);
          for (int i = col; i < x; ++i) out += static_cast<char>(shown[i].lead);
          col = x;
        }
      }
      DrawCell(*this, y, x, shown[x]);
      shadow[y][x] = shown[x];
      if (wide) shadow[y][x + 1] = shown[x + 1];
      x += width;
    }
  }
  shadow_valid = true;
  int cx, cy;
  conio::CursorPosition(cx, cy);
  const bool visible = conio::CursorVisible();
  if (visible) MoveTo(*this, cy - 1, cx - 1);
  SetCursor(visible ? 1 : 0);
  Flush();
}

void TerminalConsole::Present() {
  State& s = *s_;
  if (!s.screen) return;
  set_term(s.screen);
  // Handed over, the terminal is taken back at once only for the notice.
  if (s.released) {
    if (!s.TooSmallNow()) {
      s.update_held = true;
      return;
    }
    s.TakeBack();
  }
  s.Update();
  WaitWhileTooSmall();
}

void TerminalConsole::Bell() {
  if (!IsOpen() || s_->released) return;
  set_term(s_->screen);
  beep();
}

}  // namespace host

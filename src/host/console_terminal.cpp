// The terminal console taken and given back: opening the terminal, handing it over,
// closing it, and the process-wide terminal with the signal handlers that give it back
// on every way out.
#include "host/console_terminal.h"

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/console_locale.h"
#include "host/console_terminal_state.h"

namespace host {

namespace {

// Console colour numbers (PC-98 order) as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr char kCancel = '\x18';  // CAN: ends a control sequence cut short

void AppendExit(TerminalConsole::State& s, const char* capability) {
  const char* c = tigetstr(const_cast<char*>(capability));
  if (c == nullptr || c == reinterpret_cast<const char*>(-1)) return;
  // Padding ("$<5>") is for curses' output routines, not for the terminal.
  for (; *c; ++c) {
    if (c[0] == '$' && c[1] == '<' && std::strchr(c, '>')) {
      c = std::strchr(c, '>');
      continue;
    }
    if (s.exit_length == sizeof s.exit_sequence) return;
    s.exit_sequence[s.exit_length++] = *c;
  }
}

}  // namespace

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
  s.utf8 = LocaleIsUtf8();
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
    for (short i = 0; i < 8; ++i) init_pair(static_cast<short>(i + 1), kCursesColour[i], COLOR_BLACK);
  }
  s.exit_length = 0;
  s.exit_sequence[s.exit_length++] = kCancel;
  AppendExit(s, "sgr0");
  AppendExit(s, "cnorm");
  AppendExit(s, "rmkx");
  AppendExit(s, "rmcup");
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

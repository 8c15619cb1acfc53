// The terminal console taken and given back: opening the terminal, handing it over,
// closing it, and the process-wide terminal (console_signals gives it back on every way
// out).
#include "console/console_terminal.h"

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console_locale.h"
#include "console/console_unattended.h"
#include "console/internal/console_signals.h"
#include "console/internal/console_terminal_state.h"

namespace host {

namespace {

constexpr char kCancel = '\x18';  // CAN: ends a control sequence cut short

void AppendExit(TerminalConsole::State& s, const char* capability) {
  const std::string bytes = TerminalBytes(StringCapability(capability));
  if (bytes.size() > sizeof s.exit_sequence - s.exit_length) return;  // never a sequence cut short
  std::memcpy(s.exit_sequence + s.exit_length, bytes.data(), bytes.size());
  s.exit_length += bytes.size();
}

// The reason the terminal type term (nullptr: $TERM) cannot be used, for *error.
std::string TypeRefused(const char* term, const char* reason) {
  const char* name = term ? term : std::getenv("TERM");
  std::string message = std::string("cannot use the terminal type ") + (name ? name : "(TERM not set)");
  if (*reason) message += std::string(": ") + reason;
  return message;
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
  if (const char* reason = ""; !UsableTerminalType(term, s.out_fd, &reason)) {
    if (error) *error = TypeRefused(term, reason);
    return false;
  }
  s.in_modes.Save(s.in_fd);
  s.out_modes.Save(s.out_fd);
  std::fflush(out);
  // Curses catches SIGINT and SIGTERM (when they are at their defaults) to end the
  // process with status 1; the break and the signal handlers here decide instead.
  struct sigaction old_int {};
  struct sigaction old_term {};
  sigaction(SIGINT, nullptr, &old_int);
  sigaction(SIGTERM, nullptr, &old_term);
  s.screen = newterm(const_cast<char*>(term), out, in);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  if (s.screen == nullptr) {
    if (error) *error = TypeRefused(term, "");
    s.in_modes.Restore();
    s.out_modes.Restore();
    return false;
  }
  set_term(s.screen);
  s.japanese = LocaleShowsJapanese();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  wtimeout(stdscr, -1);
  set_escdelay(kEscDelayMs);
  // Curses draws nothing of its own but the cleared screen: leaveok keeps it from
  // moving the cursor, and the cells are written by the drawing code.
  leaveok(stdscr, TRUE);
  s.LoadCapabilities();
  s.WatchSize(true);
  s.exit_length = 0;
  s.exit_sequence[s.exit_length++] = kCancel;
  AppendExit(s, "sgr0");
  AppendExit(s, "cnorm");
  AppendExit(s, "rmkx");
  AppendExit(s, "rmcup");
  s.released = 0;
  s.update_held = false;
  s.synced = false;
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
    s.Plain();
    endwin();
  }
  s.WatchSize(false);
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
  // Handed over again before it was taken back: what was held back is not wanted.
  s.update_held = false;
  if (!s.screen || s.released) return;
  set_term(s.screen);
  s.Plain();
  endwin();
  s.synced = false;
  s.in_modes.Restore();
  s.out_modes.Restore();
  s.released = 1;
}

}  // namespace host

namespace conio {

namespace {

host::TerminalConsole* g_terminal = nullptr;
std::string g_error;

}  // namespace

int StartTerminal() {
  if (g_terminal) return 0;
  std::setlocale(LC_CTYPE, "");
  // Before the terminal is taken: it stays on the normal screen, seen when the program
  // ends.
  if (const std::string notice = host::LocaleNotice(); !notice.empty() && isatty(1))
    std::fprintf(stderr, "miraloft: %s\n", notice.c_str());
  auto* terminal = new host::TerminalConsole;
  if (!terminal->Open(stdout, stdin, nullptr, &g_error)) {
    delete terminal;
    return -1;
  }
  g_terminal = terminal;
  InstallTerminalSignals([] {
    if (g_terminal) g_terminal->EmergencyRestore();
  });
  static const bool at_exit = std::atexit(StopTerminal) == 0;
  (void)at_exit;
  SetBackend(terminal);
  return 0;
}

void StopTerminal() {
  StopUnattended();
  host::TerminalConsole* terminal = g_terminal;
  if (!terminal) return;
  if (CurrentBackend() == terminal) SetBackend(nullptr);
  terminal->Close();
  g_terminal = nullptr;
  RemoveTerminalSignals();
  delete terminal;
  EndIfSignalled();
}

const char* TerminalError() { return g_error.c_str(); }

}  // namespace conio

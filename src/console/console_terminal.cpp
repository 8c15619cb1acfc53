// The terminal console taken and given back: opening the terminal, handing it over,
// closing it, and the process-wide terminal with the signal handlers that give it back
// on every way out.
#include "console/console_terminal.h"

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console_locale.h"
#include "console/internal/console_terminal_state.h"

namespace host {

namespace {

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
  struct sigaction old_int {};
  struct sigaction old_term {};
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

// The faults come from a program fault and SIGABRT from abort(): they go their former
// course at once, the terminal given back first.
constexpr int kFaultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
// Every other signal whose default action ends the process (the real-time signals are
// added at run time). While an outside program runs in its group these are only
// recorded: the runner ends the group first (EndBySignal).
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// Ignored, so that a write to a closed pipe or beyond the file-size limit fails with an
// error (EPIPE, EFBIG) that the program handles, instead of ending it.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

constexpr int kSignalLimit = 65;  // signal numbers are below this (SIGRTMAX is 64)

struct Disposition {
  struct sigaction old {};
  bool installed = false;  // our handler (or SIG_IGN) was put in place of old
};
Disposition g_dispositions[kSignalLimit];
volatile sig_atomic_t g_running_group = 0;
volatile sig_atomic_t g_ending_signal = 0;

bool IsFault(int sig) {
  for (const int f : kFaultSignals)
    if (f == sig) return true;
  return false;
}

bool IsIgnored(const struct sigaction& a) { return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN; }

// Puts back the disposition sig had before the terminal started, but only while ours
// is still in place: a handler installed since stays.
void RestoreDisposition(int sig, void (*ours)(int)) {
  Disposition& d = g_dispositions[sig];
  if (!d.installed) return;
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == ours) sigaction(sig, &d.old, nullptr);
  d.installed = false;
}

void OnSignal(int sig);

// Lets sig take the course it had before the terminal started: for SIG_DFL, ending the
// process (the signal is pending until the handler returns when raised from one).
void Chain(int sig) {
  RestoreDisposition(sig, OnSignal);
  raise(sig);
}

// Puts the terminal back; while an outside program runs, an ending signal is only
// recorded, else the signal goes its former course.
void OnSignal(int sig) {
  if (g_terminal) g_terminal->EmergencyRestore();
  if (g_running_group != 0 && !IsFault(sig)) {
    g_ending_signal = sig;
    return;
  }
  Chain(sig);
}

// Installs OnSignal for sig unless sig is ignored (as SIGHUP under nohup).
void Handle(int sig) {
  Disposition& d = g_dispositions[sig];
  if (sigaction(sig, nullptr, &d.old) != 0 || IsIgnored(d.old)) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);  // one handler at a time
  d.installed = sigaction(sig, &action, nullptr) == 0;
}

// Ignores sig while it is at its default.
void Ignore(int sig) {
  Disposition& d = g_dispositions[sig];
  if (sigaction(sig, nullptr, &d.old) != 0) return;
  if ((d.old.sa_flags & SA_SIGINFO) || d.old.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  d.installed = sigaction(sig, &action, nullptr) == 0;
}

template <typename Each>
void ForEachHandledSignal(Each each) {
  for (const int sig : kFaultSignals) each(sig);
  for (const int sig : kEndingSignals) each(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < kSignalLimit; ++sig) each(sig);
}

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
  ForEachHandledSignal(Handle);
  for (const int sig : kIgnoredSignals) Ignore(sig);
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
  ForEachHandledSignal([](int sig) { RestoreDisposition(sig, OnSignal); });
  for (const int sig : kIgnoredSignals) RestoreDisposition(sig, SIG_IGN);
  delete terminal;
}

const char* TerminalError() { return g_error.c_str(); }

void SetRunningGroup(pid_t group) { g_running_group = group; }

int EndingSignal() { return g_ending_signal; }

void EndBySignal(int sig) {
  StopTerminal();
  // As the signal would have ended the program had it not been held back. One that
  // a handler of the program's own catches (or one ignored) ends it all the same.
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  std::_Exit(128 + sig);
}

void EndOnHangUp() { EndBySignal(SIGHUP); }

}  // namespace conio

// The signals while the terminal is the program's: each way out puts the terminal back
// first; an outside program's group is ended before the program; a change of the
// window's size is a flag. Handlers chain to the one they replaced and are removed only
// while they are still in place.
#include "console/console_signals.h"

#include <csignal>
#include <cstdlib>

#include "console/console_terminal.h"
#include "console/internal/console_signals.h"

namespace conio {

namespace {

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

void (*g_restore)() = nullptr;

// Puts the terminal back; while an outside program runs, an ending signal is only
// recorded, else the signal goes its former course.
void OnSignal(int sig) {
  if (g_restore) g_restore();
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

volatile sig_atomic_t g_resized = 0;
struct sigaction g_old_resize;
bool g_resize_installed = false;

// SIGWINCH: a flag, then curses' own handler (which makes the next key read a resize).
void OnResize(int sig) {
  g_resized = 1;
  if (g_old_resize.sa_flags & SA_SIGINFO) {
    if (g_old_resize.sa_sigaction) g_old_resize.sa_sigaction(sig, nullptr, nullptr);
  } else if (g_old_resize.sa_handler != SIG_DFL && g_old_resize.sa_handler != SIG_IGN) {
    g_old_resize.sa_handler(sig);
  }
}

}  // namespace

void InstallTerminalSignals(void (*restore)()) {
  g_restore = restore;
  ForEachHandledSignal(Handle);
  for (const int sig : kIgnoredSignals) Ignore(sig);
}

void RemoveTerminalSignals() {
  ForEachHandledSignal([](int sig) { RestoreDisposition(sig, OnSignal); });
  for (const int sig : kIgnoredSignals) RestoreDisposition(sig, SIG_IGN);
  g_restore = nullptr;
}

void WatchResize(bool on) {
  if (on && !g_resize_installed) {
    // A change of the window's size comes as a flag: no asking for the size each time.
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    g_resize_installed = sigaction(SIGWINCH, &action, &g_old_resize) == 0;
    g_resized = 1;
  } else if (!on && g_resize_installed) {
    struct sigaction now {};
    sigaction(SIGWINCH, nullptr, &now);
    if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == OnResize) sigaction(SIGWINCH, &g_old_resize, nullptr);
    g_resize_installed = false;
  }
}

void NoteResize() { g_resized = 1; }

bool TakeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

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

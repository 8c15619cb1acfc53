// The signals while the terminal is the program's: each way out puts the terminal back
// first; an ending signal is held back until the program reaches a key read or poll (or
// the runner has ended an outside program's group), where the cleanups run before the
// program ends by it; a change of the window's size is a flag. Handlers chain to the one
// they replaced and are removed only while they are still in place.
#include "console/console_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
// added at run time). The first is only recorded (and wakes a key wait): the program ends
// by it at its next key read or poll, or once the runner has ended an outside program's
// group (EndBySignal). The same one again is only recorded too (a terminal that closes
// may send SIGHUP more than once); one of another kind after it goes its former course at
// once, for a program that cannot get that far, unless an outside program's group runs
// (the runner ends it first).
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
// The pipe whose read end a key wait polls: the handler writes a byte into it.
int g_wake[2] = {-1, -1};

constexpr int kCleanupMax = 4;
void (*g_cleanups[kCleanupMax])(int) = {};
int g_cleanup_count = 0;
bool g_ending = false;  // EndBySignal or EndAtNotice has begun
int (*g_notice_status)() = nullptr;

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

// A fault, or an ending signal of another kind than the one recorded while no outside
// program runs: the terminal put back, the signal goes its former course. Else the
// (first) ending signal is recorded and wakes a key wait; the terminal is put back at
// once only while an outside program has it.
void OnSignal(int sig) {
  const int saved_errno = errno;
  if (!IsFault(sig) && (g_ending_signal == 0 || g_ending_signal == sig || g_running_group != 0)) {
    if (g_ending_signal == 0) g_ending_signal = sig;
    if (g_wake[1] >= 0) (void)!write(g_wake[1], "", 1);
    if (g_running_group != 0 && g_restore) g_restore();
    errno = saved_errno;
    return;
  }
  if (g_restore) g_restore();
  Chain(sig);
  errno = saved_errno;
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

// SIGWINCH: a flag and a byte in the wake pipe (a wait at the notice of a terminal too
// small ends for it, however late it comes), then curses' own handler (which makes the
// next key read a resize).
void OnResize(int sig) {
  g_resized = 1;
  const int saved_errno = errno;
  if (g_wake[1] >= 0) (void)!write(g_wake[1], "", 1);
  errno = saved_errno;
  if (g_old_resize.sa_flags & SA_SIGINFO) {
    if (g_old_resize.sa_sigaction) g_old_resize.sa_sigaction(sig, nullptr, nullptr);
  } else if (g_old_resize.sa_handler != SIG_DFL && g_old_resize.sa_handler != SIG_IGN) {
    g_old_resize.sa_handler(sig);
  }
}

}  // namespace

void InstallTerminalSignals(void (*restore)()) {
  g_restore = restore;
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  ForEachHandledSignal(Handle);
  for (const int sig : kIgnoredSignals) Ignore(sig);
}

void RemoveTerminalSignals() {
  ForEachHandledSignal([](int sig) { RestoreDisposition(sig, OnSignal); });
  for (const int sig : kIgnoredSignals) RestoreDisposition(sig, SIG_IGN);
  g_restore = nullptr;
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int EndingSignalWakeFd() { return g_wake[0]; }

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

void AtEndingSignal(void (*cleanup)(int sig)) {
  for (int i = 0; i < g_cleanup_count; ++i)
    if (g_cleanups[i] == cleanup) return;
  if (g_cleanup_count < kCleanupMax) g_cleanups[g_cleanup_count++] = cleanup;
}

void SetNoticeExitStatus(int (*status)()) { g_notice_status = status; }

namespace {

// Once: the terminal given back, then the cleanups with sig (0: ESC at the notice).
void RunCleanups(int sig) {
  if (g_ending) return;
  g_ending = true;
  // Every other signal waits: once the handlers are removed, a second one (a closing
  // terminal sends SIGHUP more than once) would end the program amid the cleanups.
  sigset_t others;
  sigfillset(&others);
  for (const int fault : kFaultSignals) sigdelset(&others, fault);
  sigprocmask(SIG_BLOCK, &others, nullptr);
  StopTerminal();
  // The terminal given back first, so that what they print lands on the normal screen.
  for (int i = g_cleanup_count; i-- > 0;) g_cleanups[i](sig);
}

}  // namespace

void EndAtNotice() {
  RunCleanups(0);
  std::exit(g_notice_status ? g_notice_status() : 0);
}

void TakeWake() {
  if (g_ending_signal != 0 || g_wake[0] < 0) return;
  char drained[64];
  while (read(g_wake[0], drained, sizeof drained) > 0) {
  }
}

void EndBySignal(int sig) {
  RunCleanups(sig);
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

void EndIfSignalled() {
  if (!g_ending && g_ending_signal != 0) EndBySignal(g_ending_signal);
}

}  // namespace conio

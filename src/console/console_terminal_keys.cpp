// The terminal console's key input: curses' keys and escape sequences as the PC-98
// console's key bytes, typed text from the terminal's character set as code page 932,
// Ctrl-C as the break, the end of the terminal's input, and an ending signal ending a
// key wait.
#include <poll.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/conio.h"
#include "console/console_signals.h"
#include "console/internal/console_signals.h"
#include "console/internal/console_terminal_state.h"
#include "console/keys.h"
#include "console/pc98_keys.h"
#include "dos/drive_disks.h"
#include "text/sjis.h"
#include "text/utf8.h"

namespace host {

namespace {

constexpr int kCtrlC = 3;
constexpr int kDelete = 127;
// Bytes of an unknown escape sequence read before it counts as ended.
constexpr int kSequenceMax = 32;
// Reads that fail in a row, without the input being reported gone, before it counts
// as gone all the same.
constexpr int kReadErrorsMax = 100;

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

// The terminal's input is gone: the program ends as on a hang-up, its cleanups run.
[[noreturn]] void InputLost() { conio::EndOnHangUp(); }

// An ending signal recorded by its handler ends the program here, outside the handler.
void EndIfSignalled() {
  if (const int sig = conio::EndingSignal()) conio::EndBySignal(sig);
}

// Waits until the terminal's input has something (or is gone) or a signal arrives; an
// ending signal's handler writes to the pipe polled beside the input, so one that comes
// just before the wait ends it too. True when the input is to be read.
// A resize writes to the pipe too, for a wait at the notice.
bool WaitForInput(int in_fd) {
  pollfd p[2] = {{in_fd, POLLIN, 0}, {conio::EndingSignalWakeFd(), POLLIN, 0}};
  const bool ready = poll(p, 2, -1) > 0;
  if (ready && p[1].revents != 0) conio::TakeWake();
  return ready && p[0].revents != 0;
}

// ESC on the notice of a terminal too small ends the program as an ending signal does,
// through the cleanups (console_signals.h), but by exit() with the status they give.
[[noreturn]] void LeaveFromNotice(TerminalConsole& console) {
  console.Close();
  conio::EndAtNotice();
}

void QueueDefinition(std::deque<int>& keys, int key) {
  for (const unsigned char* p = pc98::KeyDefinition(key); *p; ++p)
    if (*p != 0xFF) keys.push_back(*p);
}

// Reads the next input, waiting timeout ms (-1: as long as it takes), as wget_wch.
// After an ESC curses waits for a sequence that may follow only where one can matter:
// not at a prompt whose ESC ends the run (conio::EscapeAtOnce), where what is there
// already is read as one key and a lone ESC is taken at once.
int ReadInput(int timeout, wint_t& wc) {
  set_escdelay(conio::EscapeTakenAtOnce() ? 0 : kEscDelayMs);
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
      untouchwin(stdscr);  // curses draws nothing of its own
      s.shadow_valid = false;
      if (!s.released) s.Update();
      return;
    }
    if (s.too_small) return;
    switch (wc) {
      case KEY_UP: QueueDefinition(s.keys, pc98::kKeyUp); break;
      case KEY_DOWN: QueueDefinition(s.keys, pc98::kKeyDown); break;
      case KEY_LEFT: QueueDefinition(s.keys, pc98::kKeyLeft); break;
      case KEY_RIGHT: QueueDefinition(s.keys, pc98::kKeyRight); break;
      case KEY_ENTER: s.keys.push_back(keys::kReturn); break;
      case KEY_BACKSPACE: s.keys.push_back(keys::kBackspace); break;
      default:
        // The function keys carry no definitions: f･1 to f･10 put the next disk of its
        // set into the first to tenth floppy drive. Home, PgUp...: nothing.
        if (wc >= KEY_F0 + 1 && wc <= KEY_F0 + 10) NextDiskOfFloppy(static_cast<int>(wc - KEY_F0 - 1));
        break;
    }
    return;
  }
  if (wc == kCtrlC) {
    RaiseBreak(*this);
    return;
  }
  if (wc == keys::kEscape) {
    // A lone ESC, or the start of a sequence curses does not know (Alt+key, keys of
    // other terminals): such a sequence is swallowed whole, never delivered as
    // stray characters.
    wint_t next;
    int n = ReadInput(0, next);
    if (n == ERR) {
      if (s.too_small) LeaveFromNotice(*this);
      s.keys.push_back(keys::kEscape);
    } else if ((n == OK && next == keys::kEscape) || n == KEY_CODE_YES) {
      // Another key straight after it, typed quickly: the ESC was a key of its own.
      if (s.too_small) LeaveFromNotice(*this);
      s.keys.push_back(keys::kEscape);
      if (n == OK) {
        unget_wch(keys::kEscape);
      } else {
        Take(n, next);
      }
    } else if (n == OK && (next == '[' || next == 'O')) {
      const bool csi = next == '[';
      for (int i = 0; i < kSequenceMax; ++i) {
        n = ReadInput(kEscDelayMs, next);
        if (n != OK || !csi || (next >= 0x40 && next <= 0x7E)) break;
      }
    }
    return;
  }
  if (s.too_small) return;
  if (wc == '\r' || wc == '\n') {
    s.keys.push_back(keys::kReturn);
  } else if (wc == kDelete || wc == keys::kBackspace) {
    s.keys.push_back(keys::kBackspace);
  } else if (wc < 0x80) {
    s.keys.push_back(static_cast<int>(wc));
  } else {
    std::string cp932;
    if (sjis::FromUtf8(utf8::Encode(static_cast<char32_t>(wc)), cp932))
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
    EndIfSignalled();
    // Again after a break handler or a resize changed what is to be seen.
    if (s.released) s.TakeBack();
    s.Update();
    WaitAndTake(errors);
  }
  return keys::kEscape;
}

void TerminalConsole::WaitAndTake(int& errors) {
  State& s = *s_;
  wint_t wc = 0;
  errno = 0;
  // What curses holds already first (a key put back, a resize), then a wait that an
  // ending signal ends too.
  int r = ReadInput(0, wc);
  if (r == ERR && errno != EINTR) {
    if (!WaitForInput(s.in_fd)) return;
    errno = 0;
    r = ReadInput(-1, wc);
    if (r == ERR && errno != EINTR) {
      pollfd p{s.in_fd, POLLIN, 0};
      const bool gone = poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
      if (gone || ++errors > kReadErrorsMax) InputLost();
    }
  }
  if (r == ERR) return;
  errors = 0;
  Take(r, wc);
}

void TerminalConsole::WaitWhileTooSmall() {
  State& s = *s_;
  int errors = 0;
  while (s.screen && !s.released && s.too_small) {
    EndIfSignalled();
    WaitAndTake(errors);
    s.Update();
  }
}

bool TerminalConsole::KeyWaiting() {
  State& s = *s_;
  if (!s.screen) return false;
  EndIfSignalled();
  set_term(s.screen);
  // Handed over, the terminal is taken back only for what the program has shown
  // since, or for the notice of a terminal too small; a poll alone leaves it to the
  // program that has it.
  if (s.released) {
    if (!s.update_held && !s.TooSmallNow()) return false;
    s.TakeBack();
  }
  s.Update();
  WaitWhileTooSmall();
  while (s.keys.empty()) {
    wint_t wc = 0;
    const int r = ReadInput(0, wc);
    if (r == ERR) break;
    Take(r, wc);
  }
  return !s.keys.empty();
}

}  // namespace host

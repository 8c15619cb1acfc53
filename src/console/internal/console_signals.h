// The terminal's signal handlers, for the terminal backend.
#pragma once

namespace conio {

// Installs the handlers of every signal that ends the program (restore runs first in
// each, then the signal goes the course it had), and ignores SIGPIPE and SIGXFSZ so
// that such a write fails with an error instead; each only where the signal is not
// ignored or (for the ignored ones) at its default.
void InstallTerminalSignals(void (*restore)());
// Puts back what InstallTerminalSignals replaced, where its handlers are still in place.
void RemoveTerminalSignals();
// Readable once an ending signal has been recorded (-1 when there is no such pipe): a
// key wait polls it beside the terminal's input, so that the signal ends the wait.
int EndingSignalWakeFd();
// Ends the program by the ending signal recorded, if one is and EndBySignal has not
// begun: for the terminal's stop, after which no key read would.
void EndIfSignalled();
// ESC at the notice of a terminal too small: the terminal given back, the cleanups run
// with sig 0, then exit() with SetNoticeExitStatus's status.
[[noreturn]] void EndAtNotice();
// Drains what a resize wrote to the wake pipe, unless an ending signal is recorded.
void TakeWake();

// Watches SIGWINCH (chained to the handler before, curses' own) while on.
void WatchResize(bool on);
// Notes that the size may have changed; TakeResize tells, once, whether it may have.
void NoteResize();
bool TakeResize();

}  // namespace conio

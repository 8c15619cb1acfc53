// The console on the real terminal: the 80 x 25 screen drawn at the terminal's top-left
// corner in the locale's character set, keys read from it. ncursesw sets the terminal
// up, switches screens and decodes the keys; the cells are written from the terminal's
// capabilities by the console itself, only those that changed.
//
// The program starts it with conio::StartTerminal() and stops it with StopTerminal();
// from the start on, every way out gives the terminal back as it was found: a normal
// end or exit() (FatalError included) through an atexit handler; the faults and SIGABRT
// through handlers that put the terminal back and then let the signal take its former
// course; every other signal whose default action ends the process (SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGALRM, the real-time signals...) is recorded and ends the program
// at its next key read or poll (console_signals.h: EndBySignal). SIGPIPE and SIGXFSZ
// are ignored, so that such a write fails with an error. Ctrl-C is the break: it raises
// SIGINT (the program's handler runs) and is not a key.
//
// Handed over (Release), the terminal is taken back by the next key read, or by the
// first key poll after a Present; a Present followed by another hand-over sends
// nothing, so the screen does not flash between two outside programs. Taken back, it
// has the program's modes, screen, rendition, cursor and character set again, whatever
// the outside program left.
//
// The code is in three parts: console_terminal.cpp takes the terminal and gives it
// back (and holds the process-wide terminal and its signal handlers),
// console_terminal_draw.cpp draws, console_terminal_keys.cpp reads keys; the terminal's
// capabilities go out through tputs (console_terminal_capabilities.cpp).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

#include "console/conio.h"

namespace host {

// What the terminal shows and sends:
// - Each double-byte character takes exactly two cells: one that the terminal draws
//   one cell wide is followed by a space, so frames never shift; an orphan half shows
//   as a blank. The text is in the locale's character set (UTF-8, EUC-JP or
//   Shift_JIS, through curses); in a locale that cannot show Japanese only ASCII
//   shows, other characters become '?', and StartTerminal says so on standard error.
// - Colours: attribute bits 0-2 (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
//   6 yellow, 7 white; 8-15 the same) on black; 0x200 reverse, 0x100 blink, 0x400
//   underline.
// - A terminal smaller than 80 x 25 shows a notice until it is made larger, and the
//   program waits there: a key read, a key poll and a Present alike return only once
//   it is 80 x 25 again, so that no work goes on behind the notice. Keys typed meanwhile
//   are dropped (Ctrl-C still breaks), but ESC ends the program there, the terminal
//   given back, through the cleanups of an ending signal (conio::AtEndingSignal, with
//   sig 0) and with the status conio::SetNoticeExitStatus gives (0 when none is set).
// - Keys: a cursor key sends pc98::KeyDefinition of its key without the FFh bytes;
//   RETURN is 13, Backspace 8, a lone ESC 27; function keys, Home, PgUp and the like
//   send nothing; typed text arrives as code page 932 bytes, one a read.
// - When the terminal's input ends, the terminal is given back and the process ends as
//   on a hang-up (SIGHUP).
class TerminalConsole : public conio::Backend {
 public:
  TerminalConsole();
  ~TerminalConsole() override;  // closes it; no longer the console's backend
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Takes over the terminal on out and in (term: its terminfo name, nullptr for
  // $TERM). The user's locale decides the character set (host::Locale); LC_CTYPE must be set
  // from it before (StartTerminal does), as curses encodes by it. False, with the
  // reason in *error, when either is not a terminal, curses does not know the terminal
  // type, or the type cannot move the cursor (cup) or clear the screen (clear); the
  // terminal is then left as it was.
  bool Open(FILE* out, FILE* in, const char* term, std::string* error);
  // Gives the terminal back as Open found it (terminal modes, cursor shown, normal
  // screen). Does nothing when not open.
  void Close();
  bool IsOpen() const;
  // For the signal handlers: puts the terminal back with async-signal-safe calls only.
  void EmergencyRestore();

  void Present() override;
  int ReadKey() override;
  bool KeyWaiting() override;
  void Bell() override;
  void Release() override;

  struct State;  // shared by the three parts of the console

 private:
  // Turns one input from curses (wget_wch's result and code) into key bytes, or acts
  // on it (resize, break, escape sequences).
  void Take(int result, unsigned code);
  // Waits for the next input (or a signal) and takes it; errors counts the failed reads
  // in a row, after which the input counts as gone.
  void WaitAndTake(int& errors);
  // Waits at the notice of a terminal too small until it is large enough (or is handed
  // over).
  void WaitWhileTooSmall();
  std::unique_ptr<State> s_;
};

}  // namespace host

namespace conio {

// Starts the terminal backend on standard input and output and makes it the console's
// backend (LC_CTYPE is taken from the environment first). 0 when started (or already
// running); -1 when it cannot start, for instance when standard input or output is not
// a terminal: TerminalError() then says why (ASCII) and the console has no backend.
int StartTerminal();
// Gives the terminal back and leaves the console without a backend; ends the unattended
// console too (console_unattended.h). Safe to call when not started and more than once.
void StopTerminal();
const char* TerminalError();

}  // namespace conio

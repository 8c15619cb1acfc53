// The console of a run without a terminal: the screen is kept in memory and shown
// nowhere, the bell is silent, and every key read answers 'N', so that each question
// is answered as N answers it; a key poll finds no key. Nothing of the terminal is
// touched (TERM is not looked at). The signals that end the program are held back as
// with the terminal (console_signals.h) and acted on at the next key read or poll, or
// at StopTerminal; SIGPIPE and SIGXFSZ are ignored.
#pragma once

#include "console/conio.h"

namespace host {

class UnattendedConsole : public conio::Backend {
 public:
  void Present() override {}
  int ReadKey() override;
  bool KeyWaiting() override;
  void Bell() override {}
  void Release() override {}
};

}  // namespace host

namespace conio {

// Makes the unattended console the console's backend and installs the handlers of the
// ending signals; does nothing when it has started already. StopTerminal ends it.
void StartUnattended();
// StopTerminal's part for it: the console left without a backend, the handlers
// removed, then an ending signal recorded ends the program. Does nothing when it has
// not started.
void StopUnattended();

}  // namespace conio

// The signals that end the program: held back until the program can end cleanly (at its
// next key read or poll, or once the runner has ended an outside program's group), then
// the cleanups run and the program ends by the signal.
#pragma once

#include <sys/types.h>

namespace conio {

// For the runner of outside programs (dos::system), which runs each in a process group
// of its own. While group is set (0: none), a signal that would end the program also
// puts the terminal back at once (the outside program has it); the runner ends the group
// before it calls EndBySignal.
void SetRunningGroup(pid_t group);
// The ending signal recorded while the terminal is the program's (0: none): the first
// of SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the real-time signals...; SIGINT is the
// break and not among them. The key read and poll end the program by it.
int EndingSignal();
// Cleanups for an end by a signal, each called once with the signal, the last added
// first, after the terminal is given back: outside any handler, so they may allocate,
// remove files and write the log. Up to four; one added again is not added twice. ESC at
// the notice of a terminal too small ends the program through them too, with sig 0.
void AtEndingSignal(void (*cleanup)(int sig));
// The exit status of an end by ESC at the notice, asked once the cleanups have run
// (none set: 0).
void SetNoticeExitStatus(int (*status)());
// Gives the terminal back, runs the cleanups and ends the process as sig by default
// does.
[[noreturn]] void EndBySignal(int sig);
// The terminal is gone: EndBySignal(SIGHUP), as on a hang-up.
[[noreturn]] void EndOnHangUp();

}  // namespace conio

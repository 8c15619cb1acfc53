// What the whole program shares: where it started, the break flag, its title, and the
// one fatal-error exit.
#pragma once

#include <csignal>
#include <cstdint>

#include "common/sizes.h"

extern int16_t StartDrive;
extern char StartDirectory[kPathSize];
extern volatile sig_atomic_t BreakFlag;
extern const char TitleLine[];
// A run without a terminal (--unattended): a batch restore whose every question is
// answered as N answers it, its screen text on standard error.
extern bool Unattended;

// The message of every exit for want of memory.
constexpr const char* kOutOfMemory = "メモリが足りません。";

// Puts the console back as the program found it, writes message (in the language in
// use) and a newline to standard output, returns to the start drive and directory, gives the cursor keys their
// definitions back and exits with status 1.
[[noreturn]] void FatalError(const char* message);

// Selects StartDrive and changes to StartDirectory, so that a relative path names a
// file of the start directory; failures are ignored.
void ReturnToStartDirectory();

// The SIGINT handler: sets BreakFlag, stays installed and has the cursor hidden at the
// next screen update; it changes no console state itself. The interrupted work goes
// on; the restore engine polls the flag.
void OnBreak(int signal);

// Program entry and exit: start-up and shutdown, the one fatal-error exit, the break.
#pragma once

#include <csignal>
#include <cstdint>

extern int16_t StartDrive;
extern char StartDirectory[129];
extern volatile sig_atomic_t BreakFlag;
extern const char TitleLine[];

[[noreturn]] void FatalError(const char* message);

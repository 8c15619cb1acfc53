// Program entry and exit: start-up and shutdown, the one fatal-error exit, the break.
#pragma once

#include <csignal>
#include <cstdint>

extern int16_t StartDrive;
extern char StartDirectory[129];
extern volatile sig_atomic_t BreakFlag;
extern const char TitleLine[];

constexpr int kKeyDefinitionSize = 20;
// The definitions the cursor keys had at start-up (up, left, right, down) while they
// are redefined; null otherwise.
extern unsigned char* SavedKeyDefinitions[4];

// Puts the console back as the program found it, writes message and a newline to
// standard output, returns to the start drive and directory and exits with status 1.
[[noreturn]] void FatalError(const char* message);

// Selects StartDrive and changes to StartDirectory, so that a relative path names a
// file of the start directory; failures are ignored.
void ReturnToStartDirectory();

// The SIGINT handler: sets BreakFlag, stays installed and hides the cursor. The
// interrupted work goes on; the restore engine polls the flag.
void OnBreak(int signal);

// on != 0: saves the four cursor keys' definitions and makes them send 8, 4, 6 and 2.
// on == 0: gives them their saved definitions back and frees the buffers.
void RemapCursorKeys(int16_t on);

// The start-up allocations: the option lines, the option file-name line and the three
// text pools of the index lists; also empties the lists and the window count.
void AllocateBuffers();

// Prepares the console: text mode, cursor off, function-key row hidden, whole screen
// cleared, window stack empty.
void InitScreen();

// Start-up up to the title line, in the design's order; argv[0] is the program's DOS
// path, the rest its arguments in code page 932.
void StartUp(int16_t argc, char** argv);

// Gives the console, the function-key row, the drive and directory and the cursor keys
// back, in that order.
void ShutDown();

// The program: sets up the host (drive map, terminal), runs start-up, the main menu or
// the full restore, and shutdown. Returns the exit status.
int ProgramMain(int argc, char** argv);

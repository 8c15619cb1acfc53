// Program entry and exit: start-up, shutdown and the program as a whole.
#pragma once

#include <cstdint>

// The start-up allocations: the option lines, the option file-name line and the three
// text pools of the index lists; also empties the lists and the window count.
void AllocateBuffers();

// Prepares the console: text mode, cursor off, function-key row hidden, whole screen
// cleared, window stack empty.
void InitScreen();

// Start-up up to the title line: break handler, cursor keys, start directory, buffers,
// default options, command line and option file, screen, work directory, title line, in
// that order. argv[0] is the program's DOS path, the rest its arguments in code page 932.
void StartUp(int16_t argc, char** argv);

// Gives the console, the function-key row, the drive and directory and the cursor keys
// back, in that order.
void ShutDown();

// The program: answers --help and --version first, sets up the host (drive map,
// terminal), runs start-up, the main menu or the full restore, and shutdown, then prints
// the summary of the restores it ran. Returns the exit status: 0, or kExitIncomplete
// when a directory failed or was skipped or a restore was stopped.
int ProgramMain(int argc, char** argv);

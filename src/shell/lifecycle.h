// Program entry and exit: start-up, shutdown and the program as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The start-up allocations: the option lines, the option file-name line and the three
// text pools of the index lists; also empties the lists and the window count.
void AllocateBuffers();

// Prepares the console: text mode, cursor off, function-key row hidden, whole screen
// cleared, window stack empty.
void InitScreen();

// The host's part of start-up, before any terminal: installs the drive map and sets
// DriveTypeList from it, removes the private folders killed runs left, and gives words
// the argument vector of a DOS program (its DOS path, then the arguments in code page
// 932). False, with the message on standard error, when the drive map or an argument
// is wrong. Without writes, for a run that writes nothing, no folder is made or removed.
bool StartUpHost(int argc, char** argv, std::vector<std::string>& words, bool writes = true);

// The start-up that needs no terminal and touches no console (unless a wrong setting
// ends the program with its message): break handler, start directory, buffers, default
// options, command line and option file, work directory, in that order. argv[0] is the
// program's DOS path, the rest its arguments in code page 932.
void StartUpSettings(int16_t argc, char** argv);

// The start-up of the console: cursor keys, screen (InitScreen), title line.
void StartUpScreen();

// StartUpSettings, then StartUpScreen.
void StartUp(int16_t argc, char** argv);

// Gives the console, the function-key row, the drive and directory and the cursor keys
// back, in that order.
void ShutDown();

// The program: answers --help and --version first, sets up the host (StartUpHost, then
// the terminal), runs start-up, the main menu or the full restore, and shutdown, then prints
// the summary of the restores it ran. Returns the exit status: 0, or kExitIncomplete
// when a directory failed or was skipped or a restore was stopped.
int ProgramMain(int argc, char** argv);

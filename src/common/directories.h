// Moving between drives and directories by DOS path, and back.
#pragma once

#include <cstdint>

#include "common/sizes.h"

// Where PushDirectory was called from.
extern int16_t SavedDrive;
extern char SavedDirectory[kPathSize];

// Selects the path's drive when it names one and changes to the path; failures are
// ignored (the caller checks where it is when that matters).
void GoToDirectory(const char* path);
// Remembers the current drive and directory, then goes to path.
void PushDirectory(const char* path);
// Goes back to where the last PushDirectory was called.
void PopDirectory();

// The drive letter of a DOS path's first byte, upper case (DOS takes "a:" as "A:").
char DriveLetterOf(const char* path);

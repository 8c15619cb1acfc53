// The command line: switches and drive arguments.
#pragma once

#include <cstdint>

// Applies the program's arguments to Options, then reads the option file (whose values
// therefore win). Drive arguments, the last n arguments, select batch mode.
void ParseCommandLine(int16_t argc, char** argv);

// Where a switch comes from: the option file takes every letter but M and O.
enum class SwitchSource { kCommandLine, kOptionFile };

// Applies switch letter (either case) with its value (the text after the letter) to
// Options. An empty value where the switch needs one ends the program through
// FatalError; letters the source does not take are ignored. Values longer than their
// field are cut at a character boundary.
void ApplySwitch(char letter, const char* value, SwitchSource source);

// Sets a directory field to value with a backslash appended unless it ends in one
// (double-byte aware). False when the value with its backslash does not fit: cut short,
// it would name another directory.
bool SetDirectory(char* field, int max, const char* value);

// The switches of the command line and the option file, and what each sets.
#pragma once

// Where a switch comes from: the option file takes every letter but M and O.
enum class SwitchSource { kCommandLine, kOptionFile };

// Applies switch letter (either case) with its value (the text after the letter) to
// Options. An empty value where the switch needs one ends the program through
// FatalError, and so does a value too long for its field (cut short it would name
// another file or directory), but for -B's, which is cut at a character boundary; a
// path (-O, -R, -W) ending in a lone lead byte; and, from the command line, a value of
// -A, -B, -R or -W that the option file cannot hold (FitsOptionFile). Letters the
// source does not take are ignored.
void ApplySwitch(char letter, const char* value, SwitchSource source);

// Sets a directory field to value with a backslash appended unless it ends in one
// (double-byte aware). False when the value with its backslash does not fit (cut short,
// it would name another directory) or the value ends in a lone lead byte.
bool SetDirectory(char* field, int max, const char* value);

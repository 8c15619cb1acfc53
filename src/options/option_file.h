// The option file: the settings kept between runs.
#pragma once

#include <cstdint>
#include <span>

// Finds the option file (OptionFilePath, then the MIRALOFT environment variable, then
// MIRALOFT.OPT in the current directory, then argv[0] with the extension OPT when argv
// is given) and applies its switch and drive lines to Options; OptionFilePath becomes
// the file found. Nothing changes when none is found. Errors end through FatalError.
void ReadOptionFile(char** argv);

// Writes Options to OptionFilePath, followed by a line "#" and restore_entries when
// there are any (the restore index list). The new file is
// written beside the old one and put in its place only when complete, so a failed
// save leaves the old file as it was. 1 on success, 0 on any failure.
int16_t WriteOptionFile(std::span<char* const> restore_entries = {});

// The option file that belongs to a program path: its last three characters replaced
// by "OPT", into out (129 bytes). False when the path is shorter than three bytes,
// would be cut inside a double-byte character, or the result is longer than a path.
bool OptionPathOfProgram(const char* program, char* out);

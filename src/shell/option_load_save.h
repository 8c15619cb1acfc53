// The option menu's load and save items.
#pragma once

constexpr int kFileNameLineSize = 129;

// "ファイル名は%sです。" with the option file's name; allocated at start-up.
extern char* FileNameLine;

// Reads the option file again after asking.
void LoadOptions();

// Shows the option file's name, lets the user change it, and writes the settings there.
void SaveOptions();

// Fills FileNameLine from OptionFilePath. A name too long for a message box line keeps
// its end (the file name), after "...".
void BuildFileNameLine();

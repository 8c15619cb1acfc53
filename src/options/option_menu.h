// The option menu: showing and changing the settings.
#pragma once

constexpr int kOptionLineCount = 7;
constexpr int kOptionLineSize = 80;

// Seven lines of at most 79 bytes (buffers allocated at start-up), then nullptr.
extern char* OptionLines[kOptionLineCount + 1];

// The option menu: showing and changing the settings.
#pragma once

constexpr int kOptionLineCount = 7;
constexpr int kOptionLineSize = 80;

// Seven lines of at most 79 bytes (buffers allocated at start-up), then nullptr.
extern char* OptionLines[kOptionLineCount + 1];

// The four lines shown after the restore drive was changed, then nullptr.
extern const char* const RestoreDriveWarning[5];

// Main menu item 3: show, change, load and save the settings.
void OptionMenu();

// The option list: lines 1 to 6 of OptionLines until a key is pressed.
void ShowOptions();

// The change dialog: one setting after another, from the OptionLines items.
void SetOptions();

// Fills OptionLines from Options. The restore drive, the source drives, the two
// directories and the companion command are upper-cased in Options itself first.
void BuildOptionLines();

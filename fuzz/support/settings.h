// The property of the option file: the settings in force are saved and read back the same.
#pragma once

namespace fuzzing {

// Saves Options with WriteOptionFile, puts the defaults back and reads the file again;
// ends the run through Fail when a saved setting comes back different. Does nothing
// when the file cannot be written where OptionFilePath names it.
void ExpectSavedSettingsReadBack();

}  // namespace fuzzing

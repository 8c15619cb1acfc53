/*
 * Changes DOS drive and directory, remembering one place only: a second PushDirectory before
 * PopDirectory overwrites the first.
 */
#include "common/directories.h"

#include "dos/dos_dir.h"
#include "text/ascii.h"

int16_t SavedDrive = 0;
char SavedDirectory[kPathSize] = "\\";

char DriveLetterOf(const char* path) { return ascii::ToUpper(path[0]); }

void GoToDirectory(const char* path) {
  if (path[0] != '\0' && path[1] == ':') dos::setdisk(DriveLetterOf(path) - 'A');
  dos::chdir(path);
}

void PushDirectory(const char* path) {
  SavedDrive = static_cast<int16_t>(dos::getdisk());
  SavedDirectory[0] = '\\';
  // Drives count from 1 here but from 0 in getdisk; on failure the saved path becomes the root.
  if (dos::getcurdir(SavedDrive + 1, SavedDirectory + 1) != 0) SavedDirectory[1] = '\0';
  GoToDirectory(path);
}

void PopDirectory() {
  dos::setdisk(SavedDrive);
  dos::chdir(SavedDirectory);
}

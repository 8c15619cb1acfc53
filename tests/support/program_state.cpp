#include "support/program_state.h"

#include <stdlib.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/cursor_keys.h"
#include "common/directories.h"
#include "common/program_state.h"
#include "console/conio.h"
#include "console/pc98_keys.h"
#include "console/stdout.h"
#include "dos/drive_map.h"
#include "dos/pc98_drives.h"
#include "index/backup_index.h"
#include "index/restore_index.h"
#include "options/options.h"
#include "programs/command.h"
#include "restore/directory_restore.h"
#include "restore/restore_log.h"
#include "shell/option_load_save.h"
#include "shell/option_menu.h"
#include "ui/window_stack.h"

namespace testsupport {

namespace {

constexpr int kCursorKeys[4] = {pc98::kKeyUp, pc98::kKeyLeft, pc98::kKeyRight, pc98::kKeyDown};

// What the program image holds before any test runs: taken during static
// initialisation, when Options (constant-initialised) is still as compiled.
struct StartState {
  OptionsRecord options;
  unsigned char keys[4][kKeyDefinitionSize];
  std::filesystem::path host_directory;

  StartState() : options(Options), host_directory(std::filesystem::current_path()) {
    for (int i = 0; i < 4; ++i) pc98::ReadKeyDefinition(kCursorKeys[i], keys[i]);
  }
};

const StartState kStart;

// Installs the drive map in place once more: every current directory the root.
void ReinstallDriveMap() {
  host::DriveEntry map[host::kDriveLetters];
  for (int d = 0; d < host::kDriveLetters; ++d) map[d] = host::Drive(d);
  host::InstallDriveMap(map, "");
}

}  // namespace

void ResetProgramState() {
  conio::SetBackend(nullptr);
  conio::Present();  // applies a cursor change a break left pending, with no backend to see it
  conio::ResetConsole();
  dos::SetProgramHook(nullptr);
  std::signal(SIGINT, SIG_DFL);
  BreakFlag = 0;
  Unattended = false;
  host::SetScreenText(host::ScreenText::kStdout);

  RemapCursorKeys(0);
  for (int i = 0; i < 4; ++i) pc98::SetKeyDefinition(kCursorKeys[i], kStart.keys[i]);

  ReinstallDriveMap();
  DriveTypeList = pc98::DriveTypeList();
  StartDrive = 0;
  std::strcpy(StartDirectory, "\\");
  SavedDrive = 0;
  std::strcpy(SavedDirectory, "\\");

  Options = kStart.options;
  SetDefaultOptions();

  InitWindowStack();
  for (WindowNo& w : WindowOrder) w = 0;
  BackupIndexList = {};
  RestoreIndexList = {};
  RestoreIndexFileName[0] = '\0';
  ResetRestoreRun();
  OverwriteFiles = false;
  for (char*& line : OptionLines) line = nullptr;
  FileNameLine = nullptr;

  for (const char* name : {"MIRALOFT", "MIRALOFT_PATH", "MIRALOFT_DRIVES"}) ::unsetenv(name);
  std::error_code ignored;
  if (std::filesystem::current_path(ignored) != kStart.host_directory)
    std::filesystem::current_path(kStart.host_directory, ignored);
}

}  // namespace testsupport

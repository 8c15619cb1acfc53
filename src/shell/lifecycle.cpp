#include "shell/lifecycle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/cursor_keys.h"
#include "common/directories.h"
#include "common/program_state.h"
#include "console/conio.h"
#include "console/console_language.h"
#include "console/console_terminal.h"
#include "console/console_unattended.h"
#include "console/stdout.h"
#include "disks/source_drives.h"
#include "dos/dos_dir.h"
#include "dos/drive_map.h"
#include "dos/pc98_drives.h"
#include "index/backup_index.h"
#include "index/restore_index.h"
#include "inspect/inspection.h"
#include "options/command_line.h"
#include "options/option_file.h"
#include "options/options.h"
#include "programs/command.h"
#include "restore/directory_restore.h"
#include "restore/full_restore.h"
#include "restore/restore_log.h"
#include "shell/main_menu.h"
#include "shell/option_load_save.h"
#include "shell/option_menu.h"
#include "shell/usage.h"
#include "text/ascii.h"
#include "text/sjis.h"
#include "ui/window_stack.h"

namespace {

// The program's own DOS path: its option file is Z:\MIRALOFT.OPT.
constexpr const char* kProgramPath = "Z:\\MIRALOFT.EXE";

char* AllocateOrDie(size_t size) {
  char* p = new (std::nothrow) char[size];
  if (!p) FatalError(kOutOfMemory);
  return p;
}

// OptionFilePath from the program's path: its last three characters become "OPT". A
// path that is shorter, or too long for the field, leaves the field empty.
void SetOptionFilePath(const char* program) {
  if (!program || !OptionPathOfProgram(program, Options.OptionFilePath)) Options.OptionFilePath[0] = '\0';
}

// The set-up mistake in the drives of a batch restore, empty when there is none: a
// source or restore drive whose letter is not in the drive map, or a restore drive that
// is a floppy drive. The menu lets these be set right, so it is not held to them.
std::string DriveArgumentMistake() {
  if (Options.MenuMode) return {};
  auto letter_of = [](const char* value) { return static_cast<char>(ascii::ToUpper(value[0])); };
  auto entry_of = [](char letter) -> const host::DriveEntry& { return host::Drive(letter - 'A'); };
  for (int i = 0; i < Options.SourceDriveCount; ++i) {
    const char letter = letter_of(Options.SourceDrives[i]);
    if (entry_of(letter).kind == host::DriveKind::kNone)
      return std::string("the source drive ") + letter + ": is not in the drive map (MIRALOFT_DRIVES)";
  }
  if (Options.RestoreDrive[0] == '\0') return {};
  const char letter = letter_of(Options.RestoreDrive);
  const host::DriveEntry& restore = entry_of(letter);
  if (restore.kind == host::DriveKind::kNone)
    return std::string("the restore drive ") + letter + ": is not in the drive map (MIRALOFT_DRIVES)";
  if (restore.kind == host::DriveKind::kFloppy)
    return std::string("the restore drive ") + letter + ": (" + restore.folder +
           ") is a floppy drive, which nothing can be written to: restore to a fixed drive";
  return {};
}

// The inspection modes among the arguments, taken out of them: --list, --test or
// --dry-run, and --json and --members beside them. The mistake, empty for none: two
// modes, or --json or --members without the mode they go with.
std::string TakeInspectArguments(int& argc, char** argv, InspectRequest& request) {
  struct ModeArgument {
    const char* word;
    InspectMode mode;
  };
  static constexpr ModeArgument kModes[] = {{kListArgument, InspectMode::kList},
                                            {kTestArgument, InspectMode::kTest},
                                            {kDryRunArgument, InspectMode::kDryRun}};
  std::string mistake;
  for (const ModeArgument& m : kModes) {
    if (!TakeLongOption(argc, argv, m.word)) continue;
    if (request.Mode != InspectMode::kNone) mistake = "--list, --test and --dry-run go one at a time";
    request.Mode = m.mode;
  }
  request.Json = TakeLongOption(argc, argv, kJsonArgument);
  request.Members = TakeLongOption(argc, argv, kMembersArgument);
  if (request.Json && request.Mode == InspectMode::kNone) mistake = "--json goes with --list, --test or --dry-run";
  if (request.Members && request.Mode != InspectMode::kList) mistake = "--members goes with --list";
  return mistake;
}

// The drive arguments of an inspection: --test reads source drives alone, so the last
// argument is one of them; so is it for --list when it names a floppy drive (the restore
// drive is then the first fixed drive of the map, as by default).
void SettleInspectDrives(InspectMode mode) {
  const int letter = ascii::ToUpper(Options.RestoreDrive[0]);
  const bool floppy = letter >= 'A' && letter <= 'Z' && host::Drive(letter - 'A').kind == host::DriveKind::kFloppy;
  if (mode == InspectMode::kDryRun || (mode == InspectMode::kList && !floppy)) return;
  if (Options.SourceDriveCount < kSourceDriveMax) {
    for (int i = Options.SourceDriveCount; i > 0; --i)
      std::strcpy(Options.SourceDrives[i], Options.SourceDrives[i - 1]);
    std::strcpy(Options.SourceDrives[0], Options.RestoreDrive);
    Options.SourceDrives[0][2] = '\0';  // the letter and colon, without the backslash added at start-up
    ++Options.SourceDriveCount;
  }
  Options.RestoreDrive[0] = '\0';
  for (int d = 0; d < host::kDriveLetters; ++d) {
    if (host::Drive(d).kind != host::DriveKind::kFixed) continue;
    const char drive[4] = {static_cast<char>('A' + d), ':', '\\', '\0'};
    std::strcpy(Options.RestoreDrive, drive);
    break;
  }
}

}  // namespace

void AllocateBuffers() {
  DriveTypeList = pc98::DriveTypeList();
  for (int i = 0; i < kOptionLineCount; ++i) OptionLines[i] = AllocateOrDie(kOptionLineSize);
  OptionLines[kOptionLineCount] = nullptr;
  FileNameLine = AllocateOrDie(kFileNameLineSize);
  RestoreIndexList.Pool = AllocateOrDie(kRestorePoolSize);
  BackupIndexList.DirectoryPool = AllocateOrDie(kIndexPoolSize);
  BackupIndexList.NamePool = AllocateOrDie(kIndexPoolSize);

  WindowCount = 0;
  BackupIndexList.DiskCount = 0;
  RestoreIndexList.EntryCount = 0;
  RestoreIndexFileName[0] = '\0';
}

void InitScreen() {
  conio::textmode(0);
  conio::_setcursortype(0);
  if (conio::FunctionKeysShown()) conio::HideFunctionKeys();
  conio::window(1, 1, conio::kScreenWidth, conio::kScreenHeight);
  conio::clrscr();
  InitWindowStack();
}

void StartUpSettings(int16_t argc, char** argv) {
  BreakFlag = 0;
  std::signal(SIGINT, OnBreak);

  StartDrive = static_cast<int16_t>(dos::getdisk());
  StartDirectory[0] = '\\';
  if (dos::getcurdir(StartDrive + 1, StartDirectory + 1) != 0) StartDirectory[1] = '\0';

  AllocateBuffers();
  SetDefaultOptions();
  SetOptionFilePath(argc > 0 ? argv[0] : nullptr);
  ParseCommandLine(argc, argv);
  GoToDirectory(Options.WorkDirectory);
  // After the change of directory, which takes the work directory as the options set it.
  AppendBackslash(Options.RestoreDrive, kPathMax);
  AppendBackslash(Options.WorkDirectory, kPathMax);
}

void StartUpScreen() {
  RemapCursorKeys(1);
  InitScreen();
  DrawTitleLine();
}

void StartUp(int16_t argc, char** argv) {
  StartUpSettings(argc, argv);
  StartUpScreen();
}

void ShutDown() {
  conio::textmode(0);
  if (!conio::FunctionKeysShown()) conio::ShowFunctionKeys();
  conio::window(1, 1, conio::kScreenWidth, conio::kScreenHeight - 1);
  conio::clrscr();
  host::WriteStdout(host::kShowFunctionKeys);
  ReturnToStartDirectory();
  RemapCursorKeys(0);
}

bool StartUpHost(int argc, char** argv, std::vector<std::string>& words, bool writes) {
  std::string error;
  if (!host::InitDrives(error, writes)) {
    std::fprintf(stderr, "miraloft: %s\n", error.c_str());
    return false;
  }
  DriveTypeList = pc98::DriveTypeList();
  // What a killed run left: its private folder of copies.
  if (writes) dos::RemoveStalePrivateFolders();

  // An argument that has no code page 932 form would silently lose characters.
  words.assign(1, kProgramPath);
  for (int i = 1; i < argc; ++i) {
    std::string word;
    if (!sjis::FromUtf8(argv[i], word)) {
      std::fprintf(stderr, "miraloft: argument '%s' holds characters that code page 932 does not have\n", argv[i]);
      return false;
    }
    words.push_back(std::move(word));
  }
  return true;
}

int ProgramMain(int argc, char** argv) {
  host::UseLanguage(host::LanguageFromEnvironment());
  OverwriteFiles = TakeLongOption(argc, argv, kOverwriteArgument);
  Unattended = TakeLongOption(argc, argv, kUnattendedArgument);
  InspectRequest inspect;
  const std::string inspect_mistake = TakeInspectArguments(argc, argv, inspect);
  if (const int status = AnswerInfoArguments(argc, argv); status >= 0) return status;
  if (!inspect_mistake.empty()) {
    std::fprintf(stderr, "miraloft: %s\n", inspect_mistake.c_str());
    return 1;
  }
  // An inspection takes no terminal either.
  Unattended = Unattended || inspect.Mode != InspectMode::kNone;
  // Set before the options are read: a mistake in them is screen text too.
  if (Unattended) host::SetScreenText(host::ScreenText::kStderr);
  std::vector<std::string> words;
  if (!StartUpHost(argc, argv, words, inspect.Mode == InspectMode::kNone)) return 1;
  std::vector<char*> dos_argv;
  for (std::string& word : words) dos_argv.push_back(word.data());
  dos_argv.push_back(nullptr);

  // The options before the terminal is taken: a mistake in them, or in the drives they
  // name, ends the run on the normal screen.
  StartUpSettings(static_cast<int16_t>(words.size()), dos_argv.data());
  if (Unattended && Options.MenuMode) {
    std::fprintf(
        stderr, "miraloft: %s needs drive arguments (source drives and a restore drive): the menu needs a terminal\n",
        inspect.Mode == InspectMode::kNone ? kUnattendedArgument : "an inspection (--list, --test, --dry-run)");
    return 1;
  }
  if (inspect.Mode != InspectMode::kNone) SettleInspectDrives(inspect.Mode);
  if (const std::string mistake = DriveArgumentMistake(); !mistake.empty()) {
    std::fprintf(stderr, "miraloft: %s\n", mistake.c_str());
    return 1;
  }
  if (inspect.Mode != InspectMode::kNone) {
    conio::StartUnattended();
    const int status = RunInspection(inspect);
    conio::StopTerminal();
    return status;
  }
  if (Unattended) {
    conio::StartUnattended();
  } else if (conio::StartTerminal() != 0) {
    std::fprintf(stderr, "miraloft: %s\n", conio::TerminalError());
    return 1;
  }
  // Outside programs get the terminal in its normal state; the next key read or
  // repaint takes it back.
  dos::SetProgramHook(conio::ReleaseTerminal);
  // A signal that ends the program leaves no joined archive, and is logged.
  InstallEndingSignalCleanup();

  StartUpScreen();
  if (Options.MenuMode) {
    MainMenu();
  } else {
    FullRestore();
  }
  ShutDown();
  conio::StopTerminal();
  PrintRestoreSummary();
  return RestoreExitStatus();
}

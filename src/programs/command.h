// The command interpreter, built in: runs a command line as `system` does, without any
// shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/fd.h"
#include "dos/dos_path.h"

namespace dos {

constexpr int kCommandLineMax = 123;  // what fits DOS's 128-byte command tail

// Runs cmd: words split at blanks; the first names the program, looked up without
// regard to case and with or without .COM, .EXE or .BAT in the folders of
// MIRALOFT_PATH, then the bundled adapters (FindProgram), then PATH (or, when it is a DOS path, taken
// as that file when it ends in .COM, .EXE or .BAT, else with those endings tried in
// turn, as DOS runs nothing else); every word that is a DOS path with a drive letter
// is handed over as its host path (a file on a disk image as a host copy of it in the
// program's private temporary folder, miraloft-PID@HOST-XXXXXX, removed when the program
// ends, by a signal too); the rest as UTF-8. The program runs in the host folder of the
// current DOS directory, on the real terminal.
// Returns its exit status, or -1 when it could not be run (line longer than 123 bytes,
// empty, program not found, an image file that cannot be read or copied, a current
// directory on a disk image, or it could not be started).
// How what the program prints reaches the screen: straight on the terminal (a program
// with a screen of its own), or through the output filter (host/program_output.h: no
// escape sequences, Shift-JIS shown as text, the last line kept); or not at all: its
// standard output kept whole in ProgramRun::output (its standard error the program's),
// for a program whose output is read.
enum class Output { kTerminal, kFiltered, kCaptured };
int system(const char* cmd, Output shown = Output::kTerminal);

// What running a command line came to: the program's exit status (-1 when it could not
// be run, and failure says why) and the last line that held anything but blanks of
// what it printed through the output filter (code page 932, without its newline).
struct ProgramRun {
  int status = -1;
  host::Failure failure;
  std::string last_line;
  std::string report;  // what the program wrote into its report file (ProgramEnvironment)
  std::string output;  // its standard output, with Output::kCaptured
};

// What a program is told besides its command line, through its environment: variables
// set or taken away, and a report file: a fresh empty file (mode 0600) in the private
// folder, its path in the variable report, read back into ProgramRun::report after the
// run and removed. The rest of its environment is this program's own.
struct ProgramEnvironment {
  std::vector<std::string> set;    // "NAME=value"
  std::vector<std::string> unset;  // "NAME"
  const char* report = nullptr;    // the report file's variable; none when null
};

// As system below, with all that the run came to; -1 also when the report file cannot
// be made. A null directory runs the program in the private folder: for one that only
// reads (a listing, a test).
ProgramRun RunCommand(const char* cmd, const char* directory, Output shown = Output::kTerminal,
                      const ProgramEnvironment& environment = {});

// A word of a command line that the caller has resolved already (dos::ResolvePath, or a
// search by name that resolves as it does: dos::FoundPath): the word exactly as the line
// holds it and where it lies, handed over as that without a second lookup.
struct ResolvedWord {
  std::string_view word;
  const ResolvedPath* path = nullptr;
};

// As RunCommand, with the program run in the host folder open in folder (a descriptor of
// a directory of a drive, as dos::MakeDirectoryPath opens it), which stays open.
ProgramRun RunCommandIn(const char* cmd, int folder, Output shown = Output::kTerminal,
                        const ProgramEnvironment& environment = {}, ResolvedWord resolved = {});

// As system, with the program run in the host folder of the DOS directory directory
// (at any depth a path may have, beyond what a current directory holds), which stays
// as it was; -1 also when that is no directory or a directory of a disk image.
int system(const char* cmd, const char* directory, Output shown = Output::kTerminal);

// The host program word (a command's first word) names, as system looks it up, with the
// bundled archivers looked for from program_folder (the binary's own, without symbolic
// links): adapters/ beside it, ../libexec/miraloft or ../adapters. They are taken only
// when every folder from program_folder's parent down to theirs and the archiver (or the
// file beside it that its symbolic link names) are the user's or root's and writable by
// neither group nor others; otherwise none is, and refused says why ("/x/top is writable
// by others"). Empty when there is no such program.
std::string FindProgram(const std::string& word, const std::string& program_folder, std::string& refused);

// Makes a fresh file (mode 0600) in the private folder (see system), its name name with
// a number in front, open for reading and writing in fd, its host path in path: for a
// file handed to a program that lies on no drive (an archive joined from its parts).
// It goes with the folder at the end, or the caller removes it first.
host::Failure MakePrivateFile(std::string_view name, host::Fd& fd, std::string& path);

// Removes the private folders of copies (see system) that runs of this user on this
// host left when they were killed (SIGKILL, a crash): those whose process is gone, in
// $XDG_RUNTIME_DIR, $TMPDIR and /tmp. For the start of a run.
void RemoveStalePrivateFolders();

// Called before every program run, so the console can hand the terminal over (it takes
// it back by itself at the next repaint or key read). May be null.
void SetProgramHook(void (*before)());

}  // namespace dos

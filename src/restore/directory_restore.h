// Restoring one backed-up directory: finding its archive on the source drives or
// joining it from its parts, making the target directory and running the archiver in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "programs/command.h"

constexpr int kCopyStep = 1 << 20;    // parts are copied in steps of this size, a break check between
constexpr int kJoinedNameTries = 99;  // B0000012.LZH, then B00000~1.LZH to B0000~99.LZH
constexpr int kPartNumberMax = 999;   // part numbers have three digits
// Room for the archive path of a joined archive: drive, work directory, name.
constexpr int kArchivePathSize = 2 + 128 + 1 + 12 + 1;
// The status the bundled archivers end with when they kept files already in the target
// in place of members, each named in their list of kept files (MIRALOFT_KEPT_LIST).
constexpr int kArchiverKeptFiles = 5;

// --overwrite: the archivers replace files of other contents already in a target (each
// keeping its permissions) instead of keeping them.
extern bool OverwriteFiles;

// The directory a target names (A:\DOC\ of an entry): without its trailing backslash,
// but for the root, which keeps it so that it is entered as the root and not as the
// drive's current directory.
std::string_view TargetDirectory(std::string_view target);

// What the archivers of a restore are told by their environment: MIRALOFT_OVERWRITE=1
// with --overwrite, and that variable taken away otherwise (a value of the user's shell
// is never the switch).
dos::ProgramEnvironment ArchiverEnvironment();

// True when name is an 8.3 name filling all 12 characters (eight name characters, a
// dot and three extension characters) that DOS could make, taken without regard to
// case. Only such a name is safe to use for a file in the work directory and for the
// part names.
bool IsArchiveName(std::string_view name);

// Restores the directory of entry (a directory entry of the backup index). Returns 1
// when the archiver ran in the target directory and exited with status 0 (or with
// kArchiverKeptFiles and a list of the files it kept, which are held for the entry's
// record: HoldKeptFiles) and no break was signalled; 0 otherwise: the entry is
// malformed (an archive name that is not a full 12-character 8.3 name, a target too
// long or with a "." or ".." component), the archive cannot be obtained, the target
// cannot be made or entered, the archiver could not be run or failed, or BreakFlag is
// set at the end (it is left set for the caller); why goes into reason (code page
// 932), which is emptied for a 1.
int16_t RestoreDirectory(const char* entry, std::string& reason);

// Joins the parts of the archive name (its 12-character name on entry; the buffer has
// kArchivePathSize bytes) into a new file in the work directory, prompting for the
// disks of parts that are on no source drive. The file is made by the join and names no
// file before: the archive's name, or when that is taken its name with a numeric tail
// (B00000~1.LZH, ...); a file that is there already is never opened, emptied or
// deleted. Returns the number of parts joined (0 or more), with name replaced by the
// joined file's full path; a negative value, with failure saying why, when the user
// stopped with ESC, a break arrived, no free name was found, or a part could not be
// opened, read or written (a full disk, a file-size limit), after deleting the file it
// made. While the join runs the file is removed on every way out the program takes
// (exit, an ending signal); only SIGKILL or a crash can leave it.
int JoinSplitArchive(char* name, host::Failure& failure);

// Has a signal that ends the program (conio::EndingSignal: SIGTERM, SIGHUP, ...) remove
// the joined archive the restore holds, write "stopped by signal N" to the restore log
// and print the summary, after the terminal is given back; ESC at the notice of a
// terminal too small the same, as a stop of a restore under way (RecordNoticeStop),
// ending with RestoreExitStatus. For the start of the program.
void InstallEndingSignalCleanup();

// Creates every directory of path (no trailing backslash; after its drive and root when
// it has them) that is missing, from the top down, in one walk (dos::MakeDirectoryPath),
// stopping at the first that cannot be had, which the failure names; none when every
// one is there. With folder: the directory path names, opened, or empty when it is no
// directory.
host::Failure MakeDirectories(const char* path, host::Fd& folder);
host::Failure MakeDirectories(const char* path);

// The archiver's extract command line for archive_path, from Options.Archiver, into
// out. False when it does not fit.
bool BuildArchiverCommand(const char* archive_path, char* out, size_t size);

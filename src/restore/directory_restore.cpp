#include "restore/directory_restore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_state.h"
#include "console/conio.h"
#include "console/console_language.h"
#include "console/console_signals.h"
#include "console/keys.h"
#include "console/stdout.h"
#include "disks/source_drives.h"
#include "dos/dos_dir.h"
#include "dos/dos_file.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "index/backup_index.h"
#include "options/archivers.h"
#include "options/options.h"
#include "programs/command.h"
#include "restore/restore_log.h"
#include "text/ascii.h"
#include "text/sjis.h"
#include "text/utf8.h"
#include "ui/message_box.h"
#include "ui/window_stack.h"

bool OverwriteFiles = false;

namespace {

constexpr int kExtensionStart = 9;

// Length of the drive and root at the start of path: "C:\" 3, "C:" 2, "\" 1, else 0.
size_t RootLength(std::string_view path) {
  size_t n = 0;
  if (path.size() >= 2 && path[1] == ':') n = 2;
  if (path.size() > n && path[n] == '\\') ++n;
  return n;
}

// A target the restore may enter: no component made only of dots and blanks, which
// would climb out of the restore folder (C:\..\..\X).
bool IsSafeTarget(std::string_view target) {
  bool safe = true;
  sjis::ForEachComponent(target, RootLength(target), [&](std::string_view part, size_t) {
    if (part.find_first_not_of(". ") == std::string_view::npos) safe = false;
  });
  return safe;
}

// The full path of the joined archive in the work directory: the work directory text
// and the name, with the current drive in front when the text names no drive. A
// relative text (WORK\, C:TMP\) would name a folder below the work directory, which is
// current between operations, so the current directory itself is taken then.
bool JoinedPath(const char* name, char* out) {
  const char* work = Options.WorkDirectory;
  const bool drive = dos::HasDriveLetter(work);
  int n;
  if (work[drive ? 2 : 0] == '\\') {
    const char* separator = sjis::EndsInBackslash(work) ? "" : "\\";
    n = drive ? std::snprintf(out, kArchivePathSize, "%s%s%s", work, separator, name)
              : std::snprintf(out, kArchivePathSize, "%c:%s%s%s", 'A' + dos::getdisk(), work, separator, name);
  } else {
    char current[64];
    if (dos::getcurdir(0, current) != 0) return false;
    n = std::snprintf(out, kArchivePathSize, "%c:\\%s%s%s", 'A' + dos::getdisk(), current,
                      current[0] != '\0' ? "\\" : "", name);
  }
  return n > 0 && n < kArchivePathSize;
}

char AskForPart(const char* part_name) {
  char line[96];
  std::snprintf(line, sizeof line, host::Translate("%sの入ったディスクをドライブに入れてください。"), part_name);
  const char* const lines[] = {line, "準備ができたらリターンキーを押してください。",
                               "これ以上分割ファイルがない場合は'N'キーを、",
                               "中止する場合はエスケープキー(ESC)を押してください。", nullptr};
  return AskOrFail(lines, kMessageNotice, "JoinSplitArchive");
}

// Appends the whole of part to out, a step at a time with a keyboard poll before each,
// so that a Ctrl-C stops the copy between two steps. A failure on a read or write error.
host::Failure CopyPart(dos::File* part, dos::File* out, const std::string& what) {
  if (dos::fseek(part, 0, SEEK_END) != 0) return host::SystemFailure(what);
  long remaining = dos::ftell(part);
  if (remaining < 0 || dos::fseek(part, 0, SEEK_SET) != 0) return host::SystemFailure(what);
  while (remaining > 0 && !BreakFlag) {
    conio::kbhit();
    if (BreakFlag) break;
    const long long n = dos::fcopy(part, out, static_cast<size_t>(std::min<long>(remaining, kCopyStep)));
    if (n == 0) return host::MakeFailure(what, EIO);  // the part shorter than it was
    if (n < 0) return host::SystemFailure(what);
    remaining -= static_cast<long>(n);
  }
  return {};
}

// The host path of the joined archive a JoinedFile holds now (empty: none), for the
// ways out that leave no scope: exit() and an ending signal.
std::string held_joined;
// The entry whose archiver has just ended well but that is not yet recorded (nullptr:
// none): an end at the small-terminal notice, which may come while the screen is put
// back, records it as restored.
const char* extracted_entry = nullptr;
const char* entry_under_way = nullptr;

void RemoveHeldJoined() {
  if (held_joined.empty()) return;
  std::remove(held_joined.c_str());
  held_joined.clear();
}

// The joined archive in the work directory while the restore has it: removed when the
// holder goes out of scope, at exit() and when a signal ends the program, unless
// released to the caller first. One at a time.
class JoinedFile {
 public:
  JoinedFile() = default;
  JoinedFile(const JoinedFile&) = delete;
  JoinedFile& operator=(const JoinedFile&) = delete;
  ~JoinedFile() { Remove(); }

  void Hold(const char* path) {
    static const bool at_exit = std::atexit(RemoveHeldJoined) == 0;
    (void)at_exit;
    dos::ResolvedPath r;
    held_joined = dos::ResolvePath(path, r) ? r.host : std::string();
    path_ = path;
  }
  void Remove() {
    if (!path_.empty()) dos::remove(path_.c_str());
    Release();
  }
  void Release() {
    if (!path_.empty()) held_joined.clear();
    path_.clear();
  }

 private:
  std::string path_;  // its DOS path; empty when none is held
};

// Makes the joined file in the work directory under a name that names no file yet:
// the archive's own, else one with a numeric tail, held by holder. Its full path goes
// into joined.
// Null, with failure saying why, when none can be made.
dos::File* MakeJoinedFile(const char* name, char* joined, JoinedFile& holder, host::Failure& failure) {
  const std::string_view base(name, 8);
  for (int tail = 0; tail <= kJoinedNameTries; ++tail) {
    char candidate[kArchiveNameLength + 1];
    if (tail == 0) {
      std::memcpy(candidate, name, sizeof candidate);
    } else {
      // The tail replaces the end of the name part, cut at a character boundary.
      char suffix[8];
      const int n = std::snprintf(suffix, sizeof suffix, "~%d", tail);
      const size_t keep = sjis::FitPrefix(base, 8 - static_cast<size_t>(n));
      std::snprintf(candidate, sizeof candidate, "%.*s%s%s", static_cast<int>(keep), name, suffix, name + 8);
    }
    if (!JoinedPath(candidate, joined)) {
      failure = host::MakeFailure("the joined archive's path in the work directory is too long");
      return nullptr;
    }
    if (dos::File* out = dos::fopen(joined, "wbx")) {
      holder.Hold(joined);
      return out;
    }
  }
  failure = host::SystemFailure("the joined archive cannot be made in the work directory");
  return nullptr;
}

// The reason of an archiver run that did not end with status 0: why it could not be
// run, or its status and its last line of output, which names the fault.
host::Failure ArchiverFailure(const char* command, const dos::ProgramRun& run) {
  const std::string_view c(command);
  const std::string program(c.substr(0, c.find(' ')));
  if (run.status < 0) {
    host::Failure failure = run.failure;
    failure.what = "the archiver " + program + " could not be run: " + failure.what;
    return failure;
  }
  std::string reason = "the archiver " + program + " ended with status " + std::to_string(run.status);
  const size_t start = run.last_line.find_first_not_of(" \t");
  if (start != std::string::npos) reason += ": " + run.last_line.substr(start);
  return host::MakeFailure(reason);
}

// A file of the archiver's list of kept files (a UTF-8 path relative to the target, '/'
// between components) as DOS shows it in directory: "A:\DOC\MEMO.TXT". A character
// that code page 932 does not have is shown as '?'.
std::string KeptFileDosPath(std::string_view line, const char* directory) {
  std::string path = directory;
  if (!sjis::EndsInBackslash(path)) path += '\\';
  for (size_t i = 0; i < line.size();) {
    const size_t n = std::max<size_t>(utf8::CharacterLength(line.substr(i)), 1);
    std::string character;
    if (line[i] == '/') {
      path += '\\';
    } else if (sjis::FromUtf8(line.substr(i, n), character)) {
      path += sjis::UpperAscii(character);
    } else {
      path += '?';
    }
    i += n;
  }
  return path;
}

// The files of the archiver's list of kept files (one a line), as DOS paths in
// directory.
std::vector<std::string> KeptFiles(std::string_view list, const char* directory) {
  std::vector<std::string> files;
  while (!list.empty()) {
    const size_t end = std::min(list.find('\n'), list.size());
    if (end > 0) files.push_back(KeptFileDosPath(list.substr(0, end), directory));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return files;
}

// Obtains the archive of name, makes and enters directory and runs the archiver
// there, telling it whether to overwrite the user's files and where to list those it
// kept. No failure when the archiver exited with status 0, or with kArchiverKeptFiles
// and the files it kept listed; they are held for the entry under way.
host::Failure Extract(const char* name, const char* directory) {
  char archive[kArchivePathSize];
  JoinedFile joined;
  dos::ResolvedPath found;  // where the archive lies: handed to the archiver as it was found
  const int drive = FindSourceDrive(name, &found);
  if (drive >= 0) {
    std::snprintf(archive, sizeof archive, "%c:%s", 'A' + drive, name);
  } else {
    std::snprintf(archive, sizeof archive, "%s", name);
    host::Failure failure;
    const int parts = JoinSplitArchive(archive, failure);
    if (parts < 0) return failure;
    joined.Hold(archive);
    // Nothing to extract: the archiver would only fail on an empty file.
    if (parts == 0) return host::MakeFailure("neither the archive nor its first part is on any source drive");
  }

  // The archiver runs in the target's folder as it was made and opened, however deep
  // (beyond what a DOS current directory holds), and only in a target that really is a
  // directory: never in the directory that happened to be current.
  host::Fd target;
  const host::Failure made = MakeDirectories(directory, target);
  const int restore_drive = dos::HasDriveLetter(directory) ? ascii::ToUpper(directory[0]) - 'A' : dos::getdisk();
  if (!target && dos::IsReadOnlyDrive(restore_drive))
    return host::MakeFailure("the restore drive is a floppy drive, and backup disks are never written");
  if (made.failed()) return host::MakeFailure("the target directory cannot be made: " + made.Reason());
  const bool entered = static_cast<bool>(target);
  char command[256];
  host::Failure failure;
  if (!entered) {
    failure = host::MakeFailure("the target directory cannot be entered");
  } else if (!BuildArchiverCommand(archive, command, sizeof command)) {
    failure = host::MakeFailure("the archiver's command line is too long");
  } else {
    conio::window(1, 1, conio::kScreenWidth, conio::kScreenHeight);
    conio::clrscr();
    host::PrintStdout(host::Translate("\x1b[2J###ディレクトリ%sをリストアしています．．．\n\n"), directory);
    dos::ProgramEnvironment environment = ArchiverEnvironment();
    environment.report = "MIRALOFT_KEPT_LIST";
    const dos::ResolvedWord known = found.exists ? dos::ResolvedWord{archive, &found} : dos::ResolvedWord{};
    const dos::ProgramRun run = dos::RunCommandIn(command, target.get(), dos::Output::kFiltered, environment, known);
    std::vector<std::string> kept = KeptFiles(run.report, directory);
    const bool done = run.status == 0 || (run.status == kArchiverKeptFiles && !kept.empty());
    if (!done) failure = ArchiverFailure(command, run);
    if (entry_under_way) HoldKeptFiles(entry_under_way, std::move(kept));
    if (!failure.failed()) extracted_entry = entry_under_way;
  }
  joined.Remove();
  if (entered) RedrawScreen();
  return failure;
}

}  // namespace

std::string_view TargetDirectory(std::string_view target) {
  return sjis::EndsInBackslash(target) && RootLength(target) < target.size() ? target.substr(0, target.size() - 1)
                                                                             : target;
}

dos::ProgramEnvironment ArchiverEnvironment() {
  dos::ProgramEnvironment environment;
  if (OverwriteFiles) {
    environment.set.push_back("MIRALOFT_OVERWRITE=1");
  } else {
    environment.unset.push_back("MIRALOFT_OVERWRITE");
  }
  return environment;
}

bool IsArchiveName(std::string_view name) {
  return name.size() == kArchiveNameLength && name[8] == '.' && dos::IsValidName(sjis::UpperAscii(name));
}

void InstallEndingSignalCleanup() {
  conio::AtEndingSignal([](int sig) {
    RemoveHeldJoined();
    if (sig != 0) {
      RecordEndingSignal(sig);
    } else {
      if (extracted_entry) RecordDirectory(extracted_entry, DirectoryOutcome::kRestored, nullptr);
      RecordNoticeStop();
    }
    PrintRestoreSummary();
  });
  conio::SetNoticeExitStatus(RestoreExitStatus);
}

bool BuildArchiverCommand(const char* archive_path, char* out, size_t size) {
  if (!IsArchiverKind(Options.Archiver)) return false;
  const ArchiverRow& row = ArchiverTable[Options.Archiver];
  const int n = std::snprintf(out, size, "%s %s %s", row.Name, row.ExtractSwitch, archive_path);
  return n > 0 && static_cast<size_t>(n) < size;
}

host::Failure MakeDirectories(const char* path, host::Fd& folder) {
  folder = {};
  if (std::strlen(path) > kPathMax) return host::MakeFailure("the path is longer than a DOS path can be", ENAMETOOLONG);
  return dos::MakeDirectoryPath(path, folder);
}

host::Failure MakeDirectories(const char* path) {
  host::Fd folder;
  return MakeDirectories(path, folder);
}

int JoinSplitArchive(char* name, host::Failure& failure) {
  failure = {};
  if (!IsArchiveName(name)) {
    failure = host::MakeFailure("the archive's name is no 8.3 name");
    return -1;
  }
  char joined[kArchivePathSize];
  JoinedFile holder;
  dos::File* out = MakeJoinedFile(name, joined, holder, failure);
  if (!out) return -1;

  char part_name[kArchiveNameLength + 1];
  std::memcpy(part_name, name, kArchiveNameLength + 1);
  char found[1][dos::kNameSize];
  int part = 1;
  char answer = 0;
  bool failed = false;
  // After part 999 no further part can be named: the sequence ends there.
  while (!failed && answer != 'N' && answer != keys::kEscape && !BreakFlag && part <= kPartNumberMax) {
    std::snprintf(part_name + kExtensionStart, 4, "%03d", part);
    if (ListOnSourceDrives(part_name, found) == 0) {
      // With every disk in view a part that none holds is not coming: the sequence ends.
      answer = SourceSetsInView() ? 'N' : AskForPart(part_name);
      continue;
    }
    host::Failure why;
    dos::FilePtr in(OpenOnSourceDrives(part_name, "rb", why));
    if (!in) {
      failure = std::move(why);
      failure.what = std::string("the part ") + part_name + " cannot be opened: " + failure.what;
      failed = true;
      break;
    }
    failure = CopyPart(in.get(), out, std::string("joining the part ") + part_name + " failed");
    failed = failure.failed();
    ++part;
  }
  if (dos::fclose(out) != 0 && !failed) {
    failed = true;
    failure = host::SystemFailure("writing the joined archive failed");
  }
  if (answer == keys::kEscape && !failed) {
    failure = host::MakeFailure(std::string("stopped at the prompt for the part ") + part_name);
  }
  if (BreakFlag) failure = host::MakeFailure(kBreakReason);
  if (failed || answer == keys::kEscape || BreakFlag) return -1;  // the holder removes the file
  holder.Release();
  std::memcpy(name, joined, std::strlen(joined) + 1);
  return part - 1;
}

int16_t RestoreDirectory(const char* entry, std::string& reason) {
  reason.clear();
  const std::string_view e(entry);
  const std::string_view name_text = e.substr(0, kArchiveNameLength);
  const std::string_view target = e.size() > kEntryTargetStart ? e.substr(kEntryTargetStart) : std::string_view();
  if (e.size() <= kEntryTargetStart || !IsArchiveName(name_text)) {
    reason = "the index line names no archive of an 8.3 name and no target";
    return 0;
  }
  if (target.size() > kRestorePathMax) {
    reason = "the target is longer than a DOS path can be";
    return 0;
  }
  if (!IsSafeTarget(target)) {
    reason = "the target has a . or .. component: it would leave the restore drive";
    return 0;
  }

  char name[kArchiveNameLength + 1];
  std::memcpy(name, name_text.data(), kArchiveNameLength);
  name[kArchiveNameLength] = '\0';
  char directory[kRestorePathMax + 1];
  const std::string_view folder = TargetDirectory(target);
  std::memcpy(directory, folder.data(), folder.size());
  directory[folder.size()] = '\0';

  char line[kRestorePathMax + 32];
  std::snprintf(line, sizeof line, host::Translate("ディレクトリ%sを"), directory);
  const char* const progress[] = {line, "リストアしています．．．", nullptr};
  const int box = ShowMessage(progress, nullptr, kMessageNotice);
  if (box < 0) FatalError("内部エラー(RestoreDirectory/ShowMessage)");

  entry_under_way = entry;
  HoldKeptFiles(entry, {});
  const host::Failure failure = Extract(name, directory);
  CloseWindow(box);
  conio::kbhit();
  entry_under_way = extracted_entry = nullptr;
  if (BreakFlag) {
    reason = kBreakReason;
    return 0;
  }
  reason = failure.Reason();
  return failure.failed() ? 0 : 1;
}

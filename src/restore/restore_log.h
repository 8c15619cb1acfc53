// What became of each directory a restore tried: the restore log of the program's own
// (host::StateFolder() + "/restore.log"), the summary printed after the terminal is
// given back, and the exit status. Texts are code page 932; the log file is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The reason of a directory that a Ctrl-C ended.
constexpr const char* kBreakReason = "stopped by a break (Ctrl-C)";

// The exit status when a directory failed, was skipped or partly restored, or a restore
// was stopped.
constexpr int kExitIncomplete = 2;

// kKept: the archiver ended well, but files of other contents already in the target
// were kept in place of members: partly restored.
enum class DirectoryOutcome { kRestored, kFailed, kSkipped, kKept };

// What the user reads of a file kept in place of a member.
constexpr const char* kKeptReason = "kept, a different file is there";

struct RestoreRunRecord {
  int16_t Restored;
  int16_t Failed;
  int16_t Skipped;
  int16_t Kept;        // partly restored: the archiver kept files that were there
  int16_t PassedOver;  // disks passed over with N at their prompt
  int16_t NotRead;     // disks in view whose directories were never reached or read
  bool Stopped;        // ESC at a failure prompt, in a partial restore's question, at the small-terminal notice,
                       // or at a disk prompt while disks of higher numbers were in view
  bool Any;            // anything was recorded in this run
  int16_t EndedBy;     // the signal that ended the program, 0 for none
};

extern RestoreRunRecord RestoreRun;

// Records the directory of entry (a backup index entry: archive name, then target) with
// its outcome and, for a failure or skip, the reason. The files held for entry
// (HoldKeptFiles) are named after it, each with kKeptReason, and make kRestored kKept.
void RecordDirectory(const char* entry, DirectoryOutcome outcome, const char* reason);
// Holds the files (DOS paths) that the archiver of entry kept in place of members, until
// entry's outcome is recorded; the last call wins, an empty list holds none.
void HoldKeptFiles(const char* entry, std::vector<std::string> files);
// Records something that was not restored and is no directory entry: a disk (by its
// index file), or a restore index item that the backup index does not hold.
void RecordSkipped(const char* what, const char* reason);
// A disk number passed over at its prompt (N): named in the log and the summary, no
// failure by itself.
void RecordDiskPassedOver(const char* what, const char* reason);
// A disk in view that the restore never read: it could not be read, or the restore was
// stopped before it. Makes the run incomplete.
void RecordDiskNotRead(const char* what, const char* reason);
// The user stopped the restore; reason says where when it is not a failure prompt.
void RecordStop(const char* reason = "stopped by the user");
// A signal (SIGTERM, SIGHUP, ...) is ending the program: "stopped by signal N".
void RecordEndingSignal(int sig);
// ESC at the notice of a terminal too small is ending the program: a stop, "stopped at
// the small-terminal notice", while a restore is under way; nothing otherwise.
void RecordNoticeStop();

// Marks a restore (full or partial) as under way for its scope.
class RestoreUnderWay {
 public:
  RestoreUnderWay();
  ~RestoreUnderWay();
  RestoreUnderWay(const RestoreUnderWay&) = delete;
  RestoreUnderWay& operator=(const RestoreUnderWay&) = delete;
};

// 0 when every directory tried was restored whole and nothing was skipped, left unread
// or stopped (also when none was tried; disks passed over do not count), kExitIncomplete
// otherwise (a signal's end is the shell's to see).
int RestoreExitStatus();

// The run's summary on standard output: the counts, each failed, skipped or partly
// restored directory with its reason (and the files kept), and where the log is.
// Nothing when no restore ran.
void PrintRestoreSummary();

// Forgets the run (the log file stays): a new run starts a new heading in the log.
void ResetRestoreRun();

/*
 * Keeps the account of a restore run twice: as lines appended to the log file while the run goes
 * on, and as counts and problem lines in memory for the closing summary. Outcomes raise a counter
 * in RestoreRun and pass through Note to Log; stops and signals go to Log directly and reach the
 * summary through RestoreRun. Files the archiver kept must be held before the outcome of their
 * entry is recorded, since recording takes them out. The state is global to the program and lasts
 * until ResetRestoreRun.
 */
#include "restore/restore_log.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/state_file.h"
#include "console/stdout.h"
#include "index/backup_index.h"
#include "text/sjis.h"

RestoreRunRecord RestoreRun = {};

namespace {

constexpr const char* kLogName = "restore.log";

std::vector<std::string> problems;  // "failed  A:\X\: reason" lines for the summary
std::string log_path;
bool log_started = false;
bool log_failed = false;
std::string log_failure;  // why, for the summary
std::string stop_reason = "stopped by the user";
bool under_way = false;
std::string held_entry;  // whose archiver kept held_kept
std::vector<std::string> held_kept;

// Once the log cannot be written the run goes on without it: no line is tried again,
// so that no later one stands in it without those before.
void Log(const std::string& cp932_line) {
  if (log_failed) return;
  std::string text;
  // The heading travels in the same append as the first line, so a run that records nothing adds
  // no heading to the log.
  if (!log_started) {
    text = "== " + host::LocalTimestamp() + " restore\n";
    log_started = true;
  }
  text += sjis::ToUtf8(cp932_line) + "\n";
  if (const host::Failure failure = host::AppendStateFile(kLogName, text, log_path); failure.failed()) {
    log_failed = true;
    log_failure = failure.Reason();
  }
}

// "A:\DOC\ (B0000012.LZH)" from an entry; a malformed one as it stands.
std::string Describe(const char* entry) {
  const std::string e(entry);
  // Without a target there is nothing to rearrange, and substr would throw on a start past the
  // end.
  if (e.size() <= static_cast<size_t>(kEntryTargetStart)) return e;
  return e.substr(kEntryTargetStart) + " (" + e.substr(0, kArchiveNameLength) + ")";
}

// Words are padded to eight characters so that the names line up in a column. The word also
// decides what the summary lists: anything but exactly "restored" joins problems, including the
// blank word used for kept files.
void Note(std::string_view word, const std::string& what, const char* reason) {
  std::string line = std::string(word) + "  " + what;
  if (reason && *reason) line += ": " + std::string(reason);
  Log(line);
  if (word != "restored") problems.push_back(line);
}

// The files held for entry, taken out.
std::vector<std::string> TakeKeptFiles(const char* entry) {
  // Files held for another entry stay held; they are not reported under this one.
  if (held_entry != entry) return {};
  held_entry.clear();
  return std::exchange(held_kept, {});
}

std::string KeptCount(size_t files) { return std::to_string(files) + (files == 1 ? " file" : " files") + " kept"; }

}  // namespace

void HoldKeptFiles(const char* entry, std::vector<std::string> files) {
  // An empty list also clears the entry, so a retry that kept nothing drops what an earlier try
  // had held.
  held_entry = files.empty() ? std::string() : std::string(entry);
  held_kept = std::move(files);
}

void RecordDirectory(const char* entry, DirectoryOutcome outcome, const char* reason) {
  RestoreRun.Any = true;
  // Taken out whatever the outcome, so the files are named under a failed or skipped directory as
  // well. A kRestored entry with two held files raises Kept instead of Restored; its line ends in
  // "2 files kept" and two file lines follow.
  const std::vector<std::string> kept = TakeKeptFiles(entry);
  if (outcome == DirectoryOutcome::kRestored && !kept.empty()) outcome = DirectoryOutcome::kKept;
  switch (outcome) {
    case DirectoryOutcome::kRestored:
      ++RestoreRun.Restored;
      Note("restored", Describe(entry), nullptr);
      break;
    case DirectoryOutcome::kFailed:
      ++RestoreRun.Failed;
      Note("failed  ", Describe(entry), reason);
      break;
    case DirectoryOutcome::kSkipped:
      ++RestoreRun.Skipped;
      Note("skipped ", Describe(entry), reason);
      break;
    case DirectoryOutcome::kKept:
      ++RestoreRun.Kept;
      // The string from KeptCount lives until the whole call ends, so Note can read its
      // characters.
      Note("partly  ", Describe(entry), kept.empty() ? reason : KeptCount(kept.size()).c_str());
      break;
  }
  // Under the directory's line, where its word would stand.
  for (const std::string& file : kept) Note("        ", file, kKeptReason);
}

void RecordSkipped(const char* what, const char* reason) {
  RestoreRun.Any = true;
  ++RestoreRun.Skipped;
  Note("skipped ", what, reason);
}

void RecordDiskPassedOver(const char* what, const char* reason) {
  RestoreRun.Any = true;
  ++RestoreRun.PassedOver;
  Note("passed  ", what, reason);
}

void RecordDiskNotRead(const char* what, const char* reason) {
  RestoreRun.Any = true;
  ++RestoreRun.NotRead;
  Note("not read", what, reason);
}

namespace {

void Stop(const char* reason) {
  RestoreRun.Any = true;
  RestoreRun.Stopped = true;
  // The summary shows just the latest reason, while the log has a line for each stop. The reason
  // bypasses Note, as it would otherwise appear again among the problems.
  stop_reason = reason;
  Log(reason);
}

}  // namespace

void RecordStop(const char* reason) { Stop(reason); }

void RecordNoticeStop() {
  if (under_way) Stop("stopped at the small-terminal notice");
}

RestoreUnderWay::RestoreUnderWay() { under_way = true; }

// A plain flag, not a count: if two of these scopes were nested, the end of the inner one would
// clear it for the outer.
RestoreUnderWay::~RestoreUnderWay() { under_way = false; }

void RecordEndingSignal(int sig) {
  RestoreRun.Any = true;
  RestoreRun.EndedBy = static_cast<int16_t>(sig);
  Log("stopped by signal " + std::to_string(sig));
}

int RestoreExitStatus() {
  // Ten directories restored and one disk passed over give 0; a single skipped item gives
  // kExitIncomplete.
  return (RestoreRun.Failed || RestoreRun.Skipped || RestoreRun.Kept || RestoreRun.NotRead || RestoreRun.Stopped)
             ? kExitIncomplete
             : 0;
}

void PrintRestoreSummary() {
  if (!RestoreRun.Any) return;
  // The fixed text takes 38 characters and three 16-bit counts at most 6 each, 56 in all, so the
  // line fits.
  char counts[96];
  std::snprintf(counts, sizeof counts, "miraloft: %d restored, %d failed, %d skipped", RestoreRun.Restored,
                RestoreRun.Failed, RestoreRun.Skipped);
  std::string text = counts;
  if (RestoreRun.Kept) text += ", " + std::to_string(RestoreRun.Kept) + " partly restored";
  const auto disks = [](int n) { return std::to_string(n) + (n == 1 ? " disk " : " disks "); };
  if (RestoreRun.PassedOver) text += ", " + disks(RestoreRun.PassedOver) + "passed over";
  if (RestoreRun.NotRead) text += ", " + disks(RestoreRun.NotRead) + "not read";
  if (RestoreRun.Stopped) text += ", " + stop_reason;
  if (RestoreRun.EndedBy) text += ", stopped by signal " + std::to_string(RestoreRun.EndedBy);
  text += "\n";
  for (const std::string& line : problems) text += "  " + line + "\n";
  // Stays empty until a log write has been tried. The path is converted because the summary text
  // is code page 932.
  if (!log_path.empty()) {
    std::string path;
    sjis::FromUtf8(log_path, path);
    text += log_failed ? "the restore log could not be written: " + path + " (" + log_failure + ")\n"
                       : "restore log: " + path + "\n";
  }
  host::WriteSummary(text);
}

void ResetRestoreRun() {
  // under_way is left alone, as it belongs to the scope of RestoreUnderWay and not to the record
  // of a run.
  RestoreRun = {};
  log_path.clear();
  problems.clear();
  log_started = false;
  log_failed = false;
  log_failure.clear();
  stop_reason = "stopped by the user";
  held_entry.clear();
  held_kept.clear();
}

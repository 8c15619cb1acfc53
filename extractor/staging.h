// The outside decoders (unzip, nomarch) run on a copy of the archive that holds the
// members for them under plain names of ours, in a private staging folder inside the
// target: same file system, a dot-name DOS does not see, removed with everything in it
// afterwards. What they print is captured, never shown raw.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive_reader.h"
#include "failure.h"
#include "leftovers.h"
#include "safe_writer.h"

namespace extractor {

// Made and used through its descriptor alone: made with mkdirat in the target, opened
// with O_NOFOLLOW and checked to be the empty folder of this user, closed to others,
// that was just made; its name is never looked up again but to remove it, and then
// only while it is still that folder. What it holds is removed through the descriptor.
class StagingFolder {
 public:
  // Makes the folder in target_fd; valid() is false when that failed: error() says why
  // (errno), or replaced() that another folder stood at its name when it was opened.
  explicit StagingFolder(int target_fd);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  bool valid() const { return static_cast<bool>(fd_); }
  int error() const { return error_; }
  bool replaced() const { return replaced_; }
  int fd() const { return fd_.get(); }
  // What a signal removes from it besides the folder itself.
  void Holds(std::string_view copy_name, size_t members) {
    if (kept_) kept_->Holds(copy_name, members);
  }

 private:
  int target_fd_;
  std::string name_;
  Fd fd_;
  std::unique_ptr<KeptStaging> kept_;
  int error_ = 0;
  bool replaced_ = false;
};

struct ToolRun {
  bool started = false;
  int error = 0;       // why it could not be started (errno)
  int status = -1;     // the exit status; 128 + the signal for a signal
  std::string output;  // standard output and standard error together
};

// Runs argv (argv[0] looked up in PATH) in the folder folder_fd (the current folder
// when it is -1), with standard input from /dev/null, the C locale and its output
// captured.
ToolRun RunTool(std::span<const std::string> argv, int folder_fd);

// The copy of the archive for an outside decoder: extracting, a file in a new staging
// folder, where the decoder runs and leaves what it decodes; testing, a file in memory
// (the decoder runs in the current folder and writes nothing), so nothing is written.
class StagedCopy {
 public:
  // In a new staging folder in target_fd, holding the copy as name and the members'
  // files for the decoder, F0000001 to the members-th.
  Result InStagingFolder(int target_fd, const char* name, size_t members);
  Result InMemory();

  // Appends bytes.
  Result Write(std::string_view bytes);
  // Appends length bytes of the archive fd from offset on, in the kernel where it can;
  // cut_short when the archive ends before.
  Result CopyFrom(int fd, uint64_t offset, uint64_t length, const Result& cut_short);
  uint64_t size() const { return size_; }

  // Runs words (the tool and its switches) with the copy's name after them.
  ToolRun Run(std::span<const char* const> words) const;
  // The staging folder, where the decoder left its files.
  int folder_fd() const { return staging_ ? staging_->fd() : -1; }

 private:
  std::unique_ptr<StagingFolder> staging_;
  Fd copy_;
  std::string path_;                          // the copy's name for the tool
  const char* where_ = "the staging folder";  // for messages
  uint64_t size_ = 0;
};

// The line of a tool's output that says what went wrong: the first line holding one of
// the words in clues, else the last non-empty line; control characters made printable.
std::string ErrorLine(const std::string& output, std::span<const char* const> clues);

// The plain name a tool sees for the n-th member handed to it (from 1): F0000001, ...
std::string StagedName(size_t n);

// Why tool failed, from its run: its error line (ErrorLine with clues) with the plain
// names of members (each with .staged and .shown) put back to the members' own, or its
// status when it said nothing.
template <typename Member>
std::string ToolReason(const char* tool, const ToolRun& run, std::span<const char* const> clues,
                       const std::vector<Member*>& members) {
  if (!run.started) {
    if (run.error == ENOENT) return std::string(tool) + " cannot be run (is it installed?)";
    return std::string(tool) + " cannot be run: " + ErrnoText(run.error);
  }
  std::string line = ErrorLine(run.output, clues);
  for (const Member* m : members) {
    for (size_t at; (at = line.find(m->staged)) != std::string::npos;) line.replace(at, m->staged.size(), m->shown);
  }
  if (line.empty()) return std::string(tool) + " ended with status " + std::to_string(run.status);
  return std::string(tool) + ": " + line;
}

// An outside decoder: its words to extract and to test a copy (its name first, the
// copy's name follows them), the words that mark its error lines, and what the copy is
// called in the staging folder.
struct OutsideTool {
  std::span<const char* const> extract;
  std::span<const char* const> test;
  std::span<const char* const> clues;
  const char* copy_name;
};

// What the tool's output says of the member it saw as staged: the rest of the first
// line that names it first (after a word such as "testing:"), blanks folded; false
// when no line does. said_ok: whether that is "ok" (or nothing).
bool ToolSays(const std::string& output, const std::string& staged, std::string& said, bool& said_ok);

// How each of members fared in run, for a sink that reports them one by one: failed
// with its own line where the output names it so ("unzip: b.txt bad CRC ..."), fine
// where it names it ok or names others as failed, failed with the run's reason
// (ToolReason) when the run failed without naming any. alone: whether every member
// that failed was named with a CRC error of its own, its data damaged, the others
// named ok or not at all: then the failure is theirs, not the target's.
template <typename Member>
std::vector<Result> ToolVerdicts(const char* tool, const ToolRun& run, std::span<const char* const> clues,
                                 const std::vector<Member*>& members, bool* alone = nullptr) {
  if (alone != nullptr) *alone = false;
  std::vector<Result> verdicts(members.size());
  std::vector<bool> named_ok(members.size());
  bool named_failure = false;
  for (size_t i = 0; i < members.size() && run.started; ++i) {
    std::string said;
    bool ok = false;
    if (!ToolSays(run.output, members[i]->staged, said, ok)) continue;
    named_ok[i] = ok;
    if (ok) continue;
    ToolRun line = run;
    line.output = members[i]->staged + " " + said;
    verdicts[i] = Fail(kDamaged, ToolReason(tool, line, clues, members));
    named_failure = true;
  }
  if (run.started && run.status == 0) return verdicts;
  if (named_failure) {
    if (alone != nullptr) {
      *alone = std::all_of(verdicts.begin(), verdicts.end(),
                           [](const Result& r) { return r.ok() || r.reason.find("bad CRC") != std::string::npos; });
    }
    return verdicts;
  }
  const std::string reason = ToolReason(tool, run, clues, members);
  for (size_t i = 0; i < members.size(); ++i) {
    if (!named_ok[i]) verdicts[i] = Fail(kDamaged, reason);
  }
  return verdicts;
}

// Decodes members (each an ArchiveMember with .staged) with tool, all in one run on the
// copy that write_copy(StagedCopy&) writes where sink says, then hands each to sink:
// decoded, through take(staging folder, member), which calls sink.TakeStaged; tested,
// as the tool found it. A sink that fails as a whole takes none when the run fails,
// unless the members that failed were lost alone (ToolVerdicts).
template <typename Member, typename WriteCopy, typename Take>
Result DecodeOutside(const OutsideTool& tool, const std::vector<Member*>& members, MemberSink& sink,
                     const WriteCopy& write_copy, const Take& take) {
  if (members.empty()) return {};
  StagedCopy copy;
  if (Result r = sink.StageCopy(copy, tool.copy_name, members.size()); !r.ok()) return r;
  if (Result r = write_copy(copy); !r.ok()) return r;
  const ToolRun run = copy.Run(sink.Decodes() ? tool.extract : tool.test);
  const bool failed = !run.started || run.status != 0;
  bool alone = false;
  const std::vector<Result> verdicts = ToolVerdicts(tool.extract[0], run, tool.clues, members, &alone);
  // A member with a CRC error of its own is lost alone; any other failure may be the
  // target's (a full disk) and, for a sink that fails as a whole, restores none.
  if (failed && sink.FailsAsAWhole() && !alone) {
    return Fail(kDamaged, ToolReason(tool.extract[0], run, tool.clues, members));
  }
  for (size_t i = 0; i < members.size(); ++i) {
    Result r = verdicts[i];
    if (r.ok() && sink.Decodes()) r = take(copy.folder_fd(), *members[i]);
    if (Result done = sink.Done(*members[i], r); !done.ok()) return done;
  }
  return {};
}

}  // namespace extractor

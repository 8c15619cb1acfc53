// The outside decoders (unzip, nomarch) run in a private staging folder inside the
// target: same file system, a dot-name DOS does not see, removed with everything in it
// afterwards. What they print is captured, never shown raw.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "safe_writer.h"

namespace extractor {

class StagingFolder {
 public:
  // Makes the folder in the current folder (the target); valid() is false when that
  // failed, and error() says why (errno).
  StagingFolder();
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  bool valid() const { return fd_.valid(); }
  int error() const { return error_; }
  int fd() const { return fd_.get(); }

 private:
  std::string name_;
  Fd fd_;
  int error_ = 0;
};

struct ToolRun {
  bool started = false;
  int status = -1;     // the exit status; 128 + the signal for a signal
  std::string output;  // standard output and standard error together
};

// Runs argv (argv[0] looked up in PATH) in the folder folder_fd, with standard input
// from /dev/null, the C locale and its output captured.
ToolRun RunTool(std::span<const std::string> argv, int folder_fd);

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
  if (!run.started) return std::string(tool) + " cannot be run (is it installed?)";
  std::string line = ErrorLine(run.output, clues);
  for (const Member* m : members) {
    for (size_t at; (at = line.find(m->staged)) != std::string::npos;) line.replace(at, m->staged.size(), m->shown);
  }
  if (line.empty()) return std::string(tool) + " ended with status " + std::to_string(run.status);
  return std::string(tool) + ": " + line;
}

}  // namespace extractor
